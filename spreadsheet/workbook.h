#pragma once
// A workbook opened from a file; saved back to that file in the format it was read from.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/worksheet.h"

namespace tally::sheet {

class Application;
struct BookData;  // the engine's model: style tables, names, parts kept as read

enum class FileFormat { Xlsx, Xls };

class Workbook {
 public:
  Workbook(Application* app, std::filesystem::path path, std::unique_ptr<BookData> data);
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  Worksheet& ActiveSheet();
  void Activate(Worksheet& sheet);

  int32_t SheetCount() const;
  Worksheet& Sheet(int32_t index);                // 1-based; Error 9 when out of range
  Worksheet& Sheet(const std::string& name);      // letter case ignored; Error 9 when absent
  int32_t IndexOf(const Worksheet& sheet) const;  // 1-based

  // Writes to a temporary file beside the target, then replaces it: a failure leaves
  // the old file as it was. Error 1004 with the reason (format limits among them).
  void Save();
  void SaveAs(const std::filesystem::path& path);  // format follows the extension

  const std::filesystem::path& FullName() const { return path_; }
  FileFormat Format() const;
  Application& Parent() const { return *app_; }

  BookData& Data() { return *data_; }
  const BookData& Data() const { return *data_; }
  // Used by Worksheet::Copy and the codecs.
  Worksheet& InsertSheet(int32_t index, std::unique_ptr<SheetData> data);

  // Closing keeps the object; every later use of it or its sheets is Error 1004.
  void MarkClosed() { closed_ = true; }
  bool IsClosed() const { return closed_; }
  void ThrowIfClosed() const;

 private:
  Application* app_;
  std::filesystem::path path_;
  std::unique_ptr<BookData> data_;
  std::vector<std::unique_ptr<Worksheet>> sheets_;
  int32_t active_ = 0;
  bool closed_ = false;
};

}  // namespace tally::sheet
