#include "monthly/report_finishing.h"

#include <exception>

#include "monthly/message_ids.h"
#include "resources/hand_over_text.h"
#include "spreadsheet/viewer.h"
#include "spreadsheet/workbook.h"
#include "template/template_format.h"

namespace tally::monthly {

namespace {

template <class Step>
void Try(Step step) {
  try {
    step();
  } catch (const std::exception&) {
    // A finishing step that fails is skipped; the next one runs.
  }
}

// The report is saved whatever the viewer does; the user learns where it is.
template <class Step>
void HandOver(const FinishInput& in, Step step) {
  try {
    step();
  } catch (const sheet::ViewerError& refused) {
    if (!in.UserDialogs) return;
    in.UserDialogs->MessageBox(
        res::ViewerFailureText(in.Messages.Language(), refused.File().string(), refused.Program(),
                               refused.Started()),
        frame::Buttons::Ok, in.Messages.Text(msg::kNoticeTitle));
  }
}

}  // namespace

std::string ReportPrintArea(int16_t columnCount, int16_t rowCount, int32_t blocks) {
  const int64_t lastRow = static_cast<int64_t>(rowCount) * blocks;
  return "A1:" + tmpl::ColumnLetters(columnCount) + std::to_string(lastRow);
}

int16_t FinishReport(const FinishInput& in) {
  sheet::Worksheet& report = *in.Report.ReportSheet;
  const int16_t blocks = in.Report.BlocksWritten;

  Try([&] {
    report.PageSetup().SetPrintArea(
        ReportPrintArea(in.Report.ColumnCount, in.Report.RowCount, blocks));
  });
  for (int32_t k = 1; k <= blocks; ++k) {
    Try([&] {
      report.AddHPageBreak(report.Range("A" + std::to_string(in.Report.BlockStartRows[k - 1])));
    });
  }
  // Copied before the hand-over so that the saved report carries them.
  const sheet::PageSetup& source = in.TemplateSheet.PageSetup();
  Try([&] { report.PageSetup().SetPaperSize(source.PaperSize()); });
  Try([&] { report.PageSetup().SetPrintQuality(source.PrintQuality()); });
  Try([&] { report.PageSetup().SetOrientation(source.Orientation()); });

  HandOver(in, [&] { in.App.SetVisible(true); });

  if (in.PreviewAfterRun) {
    Try([&] { in.Book.Save(); });
    Try([&] { HandOver(in, [&] { report.PrintPreview(); }); });
    Try([&] { in.App.CloseActiveWindow(); });
  }
  Try([&] { in.App.ClearClipboard(); });
  Try([&] { in.Progress.SetVisible(false); });
  return blocks;
}

}  // namespace tally::monthly
