#include "spreadsheet/codec.h"

#include <fstream>
#include <vector>

#include "automation/error.h"
#include "automation/regular_file.h"
#include "spreadsheet/xls/compound_file.h"
#include "spreadsheet/xls/xls_codec.h"

namespace tally::sheet {
namespace {

// Password-protected .xlsx files are compound files holding an EncryptedPackage stream.
bool IsEncryptedPackage(const std::filesystem::path& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > (256u << 20)) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  try {
    auto cf = xls::CompoundFile::Parse(bytes);
    return cf.Find("EncryptedPackage") != nullptr;
  } catch (...) {
    return false;  // the .xls reader says what is wrong with it
  }
}

}  // namespace

FileSignature SniffFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(errc::kApplicationDefined, path.string() + ": cannot be read");
  unsigned char head[8] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  std::streamsize n = in.gcount();
  if (n == 0) return FileSignature::Empty;
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5) &&
      (head[3] == 4 || head[3] == 6))
    return FileSignature::Zip;
  static const unsigned char kCfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (n == 8 && std::equal(head, head + 8, kCfb)) return FileSignature::CompoundFile;
  return FileSignature::Other;
}

std::unique_ptr<BookData> ReadWorkbookFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw Error(errc::kApplicationDefined, path.string() + ": is a folder, not a workbook");
  // Opening a FIFO to read it would wait for a writer for ever.
  if (const std::string kind = NonRegularKind(path); !kind.empty())
    throw Error(errc::kApplicationDefined, path.string() + ": is a " + kind + ", not a workbook");
  switch (SniffFile(path)) {
    case FileSignature::Empty:
      throw Error(errc::kApplicationDefined, path.string() + ": the file is empty");
    case FileSignature::Zip:
      return ReadXlsx(path);
    case FileSignature::CompoundFile:
      if (IsEncryptedPackage(path))
        throw Error(errc::kApplicationDefined,
                    path.string() + ": the workbook is protected with a password; open it in a " +
                        "spreadsheet program, remove the password and save it again");
      return ReadXls(path);
    case FileSignature::Other:
      // Excel 2.x-4.0 files are bare BIFF streams: the .xls reader names their format.
      return ReadXls(path);
  }
  throw Error(errc::kApplicationDefined,
              path.string() + ": not a workbook (neither an .xlsx zip nor an .xls compound file)");
}

void WriteWorkbookFile(const BookData& book, const std::vector<const SheetData*>& sheets,
                       const std::filesystem::path& path) {
  if (book.format == FileFormat::Xlsx) return WriteXlsx(book, sheets, path);
  return WriteXls(book, sheets, path);
}

std::vector<const SheetData*> SheetsOf(const BookData& book) {
  std::vector<const SheetData*> out;
  for (const auto& s : book.sheets) out.push_back(s.get());
  return out;
}

}  // namespace tally::sheet
