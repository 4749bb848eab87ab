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
      {"xlsx with a password to open", ".xlsx", std::string(encrypted.begin(), encrypted.end())},
      {"empty xlsx", ".xlsx", ""},
      {"empty xls", ".xls", ""},
      {"text as xlsx", ".xlsx", "not a workbook\n"},
      {"text as xls", ".xls", "not a workbook\n"},
      {"xlsx cut in half", ".xlsx", xlsx.substr(0, xlsx.size() / 2)},
      {"xlsx without its directory end", ".xlsx", xlsxNoDirectory},
      {"xls cut after its header", ".xls", xls.substr(0, 600)},
      {"xls with its sectors overwritten", ".xls", xlsGarbled},
  };
}

}  // namespace tally::testing
