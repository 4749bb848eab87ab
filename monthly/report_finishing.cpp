#include "monthly/report_finishing.h"

#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "template/template_format.h"

namespace tally::monthly {

std::string ReportPrintArea(int16_t columnCount, int16_t rowCount, int32_t blocks) {
  const int64_t lastRow = static_cast<int64_t>(rowCount) * blocks;
  return "A1:" + tmpl::AbsoluteColumnLetters(columnCount) + std::to_string(lastRow);
}

int16_t FinishReport(const FinishInput& in) {
  sheet::Worksheet& report = *in.Report.ReportSheet;
  const int16_t blocks = in.Report.BlocksWritten;

  run::PassOver([&] {
    report.PageSetup().SetPrintArea(
        ReportPrintArea(in.Report.ColumnCount, in.Report.RowCount, blocks));
  });
  for (int32_t k = 1; k <= blocks; ++k) {
    run::PassOver([&] {
      report.AddHPageBreak(report.Range("A" + std::to_string(in.Report.BlockStartRows[k - 1])));
    });
  }
  // Copied before the hand-over so that the saved report carries them.
  const sheet::PageSetup& source = in.Run.TemplateSheet().PageSetup();
  run::PassOver([&] { report.PageSetup().SetPaperSize(source.PaperSize()); });
  run::PassOver([&] { report.PageSetup().SetPrintQuality(source.PrintQuality()); });
  run::PassOver([&] { report.PageSetup().SetOrientation(source.Orientation()); });

  in.Run.HandOver([&] { in.Run.App().SetVisible(true); });

  if (in.PreviewAfterRun) {
    run::PassOver([&] { in.Run.Book().Save(); });
    run::PassOver([&] { in.Run.HandOver([&] { report.PrintPreview(); }); });
    run::PassOver([&] { in.Run.App().CloseActiveWindow(); });
  }
  run::PassOver([&] { in.Run.App().ClearClipboard(); });
  run::PassOver([&] { in.Progress.SetVisible(false); });
  return blocks;
}

}  // namespace tally::monthly
