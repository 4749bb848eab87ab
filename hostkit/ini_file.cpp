#include "hostkit/ini_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "automation/ascii_case.h"
#include "automation/atomic_file.h"
#include "automation/error.h"
#include "automation/file_descriptor.h"
#include "automation/file_lock.h"
#include "automation/interface_language.h"
#include "automation/regular_file.h"
#include "hostkit/ini_encoding.h"

namespace tally::hostkit {
namespace {

// Only blanks and tabs: the ideographic space may be part of a value.
std::string_view TrimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

bool IsComment(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#');
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.rfind(']');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return TrimBlanks(t.substr(1, close - 1));
}

// The key of a key line, or nullopt.
std::optional<std::string_view> KeyName(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (t.empty() || IsComment(t) || t.front() == '[') return std::nullopt;
  size_t equals = t.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return TrimBlanks(t.substr(0, equals));
}

void CheckName(std::string_view what, std::string_view name, bool isSection) {
  bool bad = name.find_first_of("\r\n") != std::string_view::npos ||
             (isSection ? name.find(']') != std::string_view::npos
                        : name.find('=') != std::string_view::npos) ||
             TrimBlanks(name).empty();
  if (bad) {
    throw Error(errc::kInvalidArgument, "the settings " + std::string(what) + " \"" +
                                            std::string(name) +
                                            "\" cannot be written to an ini file");
  }
}

// The file a path names after its symbolic links, so that a write replaces the target and
// the link stays. A loop of links gives the path as it is (the write then fails on it).
std::filesystem::path FollowLinks(std::filesystem::path path) {
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path = (target.is_absolute() ? target : path.parent_path() / target).lexically_normal();
  }
  return path;
}

// An exclusive lock on the settings file's folder for one read-modify-write: another writer
// of the file waits, so no change of either is lost. The folder, not a file beside the
// settings, is locked: nothing is added to it. A writer that holds the lock longer than
// kSettingsLockWait (a stopped process) makes the write fail instead of hang.
constexpr std::chrono::seconds kSettingsLockWait{5};

class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    error_ = fd_.Get() < 0 ? errno : LockWithin(fd_.Get(), kSettingsLockWait);
  }
  // 0 when held, else why not.
  int Error() const { return error_; }

 private:
  FileDescriptor fd_;
  int error_ = 0;
};

}  // namespace

IniDocument::IniDocument(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = "\xEF\xBB\xBF";
    text.remove_prefix(3);
  }
  size_t firstBreak = text.find('\n');
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
    newline_ = "\r\n";
  }
  finalNewline_ = text.empty() || text.back() == '\n';
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back({std::string(line)});
    start = end + 1;
  }
}

long IniDocument::FindSection(std::string_view section) const {
  std::string_view wanted = TrimBlanks(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = HeaderName(lines_[i].text);
    if (name && SameLetters(*name, wanted)) return static_cast<long>(i);
  }
  return -1;
}

long IniDocument::SectionEnd(long header) const {
  size_t i = static_cast<size_t>(header) + 1;
  while (i < lines_.size() && !HeaderName(lines_[i].text)) ++i;
  return static_cast<long>(i);
}

long IniDocument::FindKey(long header, std::string_view key) const {
  std::string_view wanted = TrimBlanks(key);
  for (long i = header + 1; i < SectionEnd(header); ++i) {
    auto name = KeyName(lines_[static_cast<size_t>(i)].text);
    if (name && SameLetters(*name, wanted)) return i;
  }
  return -1;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  long header = FindSection(section);
  if (header < 0) return std::nullopt;
  long line = FindKey(header, key);
  if (line < 0) return std::nullopt;
  std::string_view text = lines_[static_cast<size_t>(line)].text;
  std::string_view value = TrimBlanks(text.substr(text.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  CheckName("section", section, true);
  CheckName("key", key, false);
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw Error(errc::kInvalidArgument, "the value of the setting \"" + std::string(key) +
                                            "\" holds a line break and cannot be written");
  }
  std::string keyLine = std::string(TrimBlanks(key)) + "=" + std::string(value);
  long header = FindSection(section);
  if (header < 0) {
    lines_.push_back({"[" + std::string(TrimBlanks(section)) + "]"});
    lines_.push_back({keyLine});
    return;
  }
  long line = FindKey(header, key);
  if (line >= 0) {
    lines_[static_cast<size_t>(line)].text = keyLine;
    return;
  }
  // After the section's last line that is not blank, so a blank line before the next
  // section stays where it is.
  long insertAt = SectionEnd(header);
  while (insertAt - 1 > header &&
         TrimBlanks(lines_[static_cast<size_t>(insertAt - 1)].text).empty()) {
    --insertAt;
  }
  lines_.insert(lines_.begin() + insertAt, {keyLine});
}

std::string IniDocument::Text() const {
  std::string text = bom_;
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i].text;
    if (i + 1 < lines_.size() || finalNewline_) text += newline_;
  }
  return text;
}

std::filesystem::path IniPath(std::string_view filePath) {
  std::string path(filePath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return std::filesystem::path(path).lexically_normal();
}

std::string ReadIniString(std::string_view section, std::string_view key,
                          std::string_view filePath) {
  if (filePath.empty()) return {};
  const std::filesystem::path path = IniPath(filePath);
  try {
    // A folder, FIFO or device in the file's place holds no settings.
    const std::optional<std::string> bytes = ReadRegularFile(path);
    if (!bytes) return {};
    const IniText text = DecodeIni(*bytes, InterfaceLanguage(), path.string());
    return IniDocument(text.text).Get(section, key).value_or("");
  } catch (const std::exception&) {
    return {};  // unreadable or not text: as the profile functions, nothing is found
  }
}

void WriteIniString(std::string_view section, std::string_view key, std::string_view value,
                    std::string_view filePath) {
  namespace fs = std::filesystem;
  // Through a symbolic link the target is written and the link kept.
  const fs::path path = FollowLinks(IniPath(filePath));
  auto fail = [&](const std::string& why) {
    throw Error(errc::kPathFileAccessError,
                "cannot write the settings file " + path.string() + ": " + why);
  };
  if (filePath.empty()) fail("no file name");
  const int16_t language = InterfaceLanguage();
  std::error_code error;
  const std::string kind = NonRegularKind(path);
  if (kind == "folder") {
    throw Error(errc::kPathFileAccessError,
                language == kSimplifiedChinese
                    ? "设置文件 " + path.string() +
                          " 是一个文件夹，不是文件，设置无法保存。请删除或重命名该文件夹。"
                    : "設定檔 " + path.string() +
                          " 是一個資料夾，不是檔案，設定無法儲存。請刪除或改名該資料夾。");
  }
  if (!kind.empty()) {
    throw Error(errc::kPathFileAccessError,
                language == kSimplifiedChinese
                    ? "设置文件 " + path.string() + " 不是普通文件（" + kind +
                          "），设置无法保存。请删除它或改用其他文件。"
                    : "設定檔 " + path.string() + " 不是一般檔案（" + kind +
                          "），設定無法儲存。請刪除它或改用其他檔案。");
  }

  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  if (error) fail(error.message());
  // Read, change and replace under the lock: a concurrent writer's section is never lost.
  const FolderLock lock(path.parent_path());
  if (lock.Error() == EWOULDBLOCK) fail("another program keeps writing it; try again later");
  if (lock.Error()) fail(std::strerror(lock.Error()));
  const std::optional<std::string> read = ReadRegularFile(path);
  // A file that is there but cannot be read would lose its other settings.
  if (!read && fs::exists(path, error)) fail("it cannot be read");
  const std::string bytes = read.value_or("");
  // Written back in the encoding it was read in; a file that is no text is left alone.
  const IniText text = DecodeIni(bytes, language, path.string());
  IniDocument document(text.text);
  document.Set(section, key, value);
  std::string updated = EncodeIni(document.Text(), text, path.string(), language);
  try {
    WriteFileAtomically(path, updated);
  } catch (const FileWriteError& e) {
    fail(std::strerror(e.ErrorNumber()));
  }
}

}  // namespace tally::hostkit
