#include "spreadsheet/xlsx/zip_archive.h"

#include <zip.h>

#include "automation/error.h"

namespace tally::sheet::xlsx {
namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  throw Error(errc::kApplicationDefined, where + ": " + why);
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

struct ArchiveCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::vector<ZipEntry> ReadAll(zip_t* raw, const std::string& label) {
  std::unique_ptr<zip_t, ArchiveCloser> archive(raw);
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count <= 0) Fail(label, "the zip archive is empty, so it is not a workbook");
  std::vector<ZipEntry> entries;
  uint64_t total = 0;
  std::vector<char> chunk(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), i, ZIP_FL_ENC_GUESS);
    if (!name) Fail(label, "entry " + std::to_string(i) + " has no readable name");
    std::string entryName = name;
    // Some writers separate folders with backslashes.
    for (char& c : entryName)
      if (c == '\\') c = '/';
    if (!entryName.empty() && entryName.back() == '/') continue;  // folder
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), i, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        st.encryption_method != ZIP_EM_NONE)
      Fail(label, "entry " + entryName + " is encrypted; a protected workbook cannot be read");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxPartBytes)
      Fail(label, "entry " + entryName + " is larger than " + std::to_string(kMaxPartBytes >> 20) +
                      " MiB");
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive.get(), i, 0));
    if (!file)
      Fail(label, "entry " + entryName + " cannot be opened: " + zip_strerror(archive.get()));
    ZipEntry entry;
    entry.name = std::move(entryName);
    if (st.valid & ZIP_STAT_SIZE) entry.data.reserve(static_cast<size_t>(st.size));
    while (true) {
      zip_int64_t n = zip_fread(file.get(), chunk.data(), chunk.size());
      if (n < 0)
        Fail(label, "entry " + entry.name + " is damaged: " + zip_file_strerror(file.get()));
      if (n == 0) break;
      entry.data.append(chunk.data(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
      if (entry.data.size() > kMaxPartBytes || total > kMaxTotalBytes)
        Fail(label, "entry " + entry.name + " inflates past the size limit");
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::vector<ZipEntry> ReadZip(const std::filesystem::path& path) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!z) Fail(path.string(), "not a readable zip archive (" + ZipErrorText(code) + ")");
  return ReadAll(z, path.string());
}

std::vector<ZipEntry> ReadZipBuffer(const std::string& bytes, const std::string& label) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) Fail(label, "cannot read the buffer");
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  if (!z) {
    std::string why = zip_error_strerror(&error);
    zip_source_free(src);
    zip_error_fini(&error);
    Fail(label, "not a readable zip archive (" + why + ")");
  }
  zip_error_fini(&error);
  return ReadAll(z, label);
}

}  // namespace tally::sheet::xlsx
