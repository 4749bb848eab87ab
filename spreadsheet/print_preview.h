#pragma once
// Print preview: the sheet's print area rendered to PDF by LibreOffice and shown in the
// viewer until the user closes it. Nothing happens where no viewer or display is there.

namespace tally::sheet {

class Worksheet;

void ShowPrintPreview(Worksheet& sheet);

}  // namespace tally::sheet
