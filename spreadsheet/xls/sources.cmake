# Sources of the .xls codec, relative to spreadsheet/; included by spreadsheet/CMakeLists.txt.
list(APPEND TALLY_SHEET_SOURCES
  xls/xls_error.cpp
  xls/utf16.cpp
  xls/compound_file.cpp
  xls/biff_records.cpp
  xls/shared_strings.cpp
  xls/function_table.cpp
  xls/formula_decoder.cpp
  xls/formula_encoder.cpp
  xls/book_links.cpp
  xls/office_art.cpp
  xls/sheet_drawing.cpp
  xls/kept_ranges.cpp
  xls/token_shift.cpp
  xls/sheet_extras.cpp
  xls/sheet_paste.cpp
  xls/book_extras.cpp
  xls/drawing_ids.cpp
  xls/sheet_reader.cpp
  xls/sheet_writer.cpp
  xls/xls_reader.cpp
  xls/xls_writer.cpp
)
