#pragma once
// Ini-format settings files read and written like the classic profile functions: sections and
// keys matched without regard to letter case, created as needed, everything else in the file
// (comments, other sections, line endings, a byte-order mark) kept as it was.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::hostkit {

class IniDocument {
 public:
  IniDocument() = default;
  explicit IniDocument(std::string_view text);

  // The value of the first such key in the first such section, blanks around it removed and
  // one pair of enclosing quotes dropped; nullopt when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Replaces the first such key, or adds it at the end of its section, or adds the section at
  // the end. Error 5 for a name or value that would break the file's lines.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Text() const;

 private:
  struct Line {
    std::string text;  // without its line ending
  };
  // Index of the header line of the first section so named, or -1.
  long FindSection(std::string_view section) const;
  // Index of the first key line so named in the section starting at header, or -1.
  long FindKey(long header, std::string_view key) const;
  long SectionEnd(long header) const;  // index after the section's last line

  std::vector<Line> lines_;
  std::string bom_;
  std::string newline_ = "\n";
  bool finalNewline_ = true;
};

// A Windows-style path ("C:\app\plugins\..\system\public.sys" written by the plug-ins' rules)
// reaches the file system with forward slashes.
std::filesystem::path IniPath(std::string_view filePath);

// A missing or unreadable file, or a folder, FIFO or device in its place, gives "", as the
// profile functions give; nothing waits on a FIFO.
std::string ReadIniString(std::string_view section, std::string_view key,
                          std::string_view filePath);
// Creates the file (and its folder) when missing; replaces it in one step through a temporary
// file beside it. The read, the change and the replacement happen under an exclusive lock on
// the file's folder, so concurrent writers lose nothing. Through a symbolic link the target is
// written and the link kept. Error 75 (path/file access error) naming the file when it cannot
// be written, when it is a folder, FIFO or device, or when another writer keeps the lock.
void WriteIniString(std::string_view section, std::string_view key, std::string_view value,
                    std::string_view filePath);

}  // namespace tally::hostkit
