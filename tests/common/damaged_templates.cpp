#include "tests/common/damaged_templates.h"

#include "spreadsheet/xls/compound_file.h"
#include "tests/common/file_bytes.h"

namespace tally::testing {

std::vector<DamagedTemplate> DamagedTemplates(const std::filesystem::path& sampleXlsx,
                                              const std::filesystem::path& sampleXls) {
  const std::string xlsx = FileBytes(sampleXlsx);
  const std::string xls = FileBytes(sampleXls);
  std::string xlsxNoDirectory = xlsx;
  xlsxNoDirectory.resize(xlsx.size() - 22);  // the end-of-central-directory record
  std::string xlsGarbled = xls;
  for (size_t i = 512; i < xlsGarbled.size() && i < 4096; ++i) xlsGarbled[i] = '\xFF';
  // An .xlsx saved with a password to open: a compound file, not a zip, yet no .xls.
  const std::vector<uint8_t> encrypted = sheet::xls::BuildCompoundFile(
      {sheet::xls::CompoundItem::Stream("EncryptionInfo", std::vector<uint8_t>(64, 1)),
       sheet::xls::CompoundItem::Stream("EncryptedPackage", std::vector<uint8_t>(4096, 7))});
  return {
      {"xlsx with a password to open", ".xlsx", std::string(encrypted.begin(), encrypted.end()),
       "活頁簿設有開啟密碼", sheet::OpenStatus::Encrypted},
      {"empty xlsx", ".xlsx", "", "檔案是空的", sheet::OpenStatus::Empty},
      {"empty xls", ".xls", "", "檔案是空的", sheet::OpenStatus::Empty},
      {"text as xlsx", ".xlsx", "not a workbook\n", "不是活頁簿（",
       sheet::OpenStatus::NotAWorkbook},
      {"text as xls", ".xls", "not a workbook\n", "不是活頁簿（", sheet::OpenStatus::NotAWorkbook},
      {"xlsx cut in half", ".xlsx", xlsx.substr(0, xlsx.size() / 2), "不是可讀的 zip 壓縮檔",
       sheet::OpenStatus::DamagedZip},
      {"xlsx without its directory end", ".xlsx", xlsxNoDirectory, "不是可讀的 zip 壓縮檔",
       sheet::OpenStatus::DamagedZip},
      {"xls cut after its header", ".xls", xls.substr(0, 600), "複合文件已損壞：",
       sheet::OpenStatus::DamagedCompoundFile},
      {"xls with its sectors overwritten", ".xls", xlsGarbled, "活頁簿的內容已損壞：",
       sheet::OpenStatus::DamagedContent},
  };
}

}  // namespace tally::testing
