#pragma once
// The last phase of a monthly run: print area, page breaks, page settings, hand-over.

#include <cstdint>
#include <string>

#include "frame/dialogs.h"
#include "monthly/block_filling.h"
#include "run/report_run.h"

namespace tally::monthly {

struct FinishInput {
  const run::ReportRun& Run;  // the application, the workbook and the hand-over
  const FilledReport& Report;
  bool PreviewAfterRun;
  frame::ProgressBar& Progress;
};

// "A1:$L120": every row of every block (32-bit arithmetic, so large reports keep it).
std::string ReportPrintArea(int16_t columnCount, int16_t rowCount, int32_t blocks);

// Each step that fails is skipped, except the hand-over: making the application visible
// saves the report at its path, and a report that could not be saved must not count as
// written, so that failure is thrown to the caller's error ending. A viewer that cannot show
// the saved report (or its preview) is told in a message box. Returns BlocksWritten.
int16_t FinishReport(const FinishInput& input);

}  // namespace tally::monthly
