#include "frame/file_helpers.h"

#include <algorithm>
#include <system_error>

#include "automation/ascii_case.h"

namespace tally::frame {

namespace {

// Length in bytes of the UTF-8 sequence that starts with c (1 for stray bytes).
size_t SequenceLength(unsigned char c) {
  if (c >= 0xF0 && c < 0xF8) return 4;
  if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
  if (c >= 0xC0) return 2;
  return 1;
}

// Iterative wildcard match with one backtrack point, on UTF-8 text.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      n += SequenceLength(static_cast<unsigned char>(name[n]));
      ++p;
      continue;
    }
    if (p < pattern.size() && LowerLetter(pattern[p]) == LowerLetter(name[n])) {
      ++n;
      ++p;
      continue;
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    starN += SequenceLength(static_cast<unsigned char>(name[starN]));
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size() && n <= name.size();
}

bool EndsWithFolded(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         SameLetters(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (WildcardMatch(name, pattern)) return true;
  if (EndsWithFolded(pattern, ".xls")) {
    std::string extended(pattern);
    extended += 'x';
    return WildcardMatch(name, extended);
  }
  return false;
}

std::vector<std::string> ListMatching(const std::filesystem::path& folder,
                                      std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    std::string name = it->path().filename().string();
    if (MatchesPattern(name, pattern)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string fa = Lowered(a), fb = Lowered(b);
    return fa != fb ? fa < fb : a < b;
  });
  return names;
}

bool FolderHasFiles(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  return !ec && it != std::filesystem::directory_iterator();
}

void EnsureFolder(const std::filesystem::path& folder) noexcept {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
}

void DeleteIfPresent(const std::filesystem::path& pattern) noexcept {
  try {
    const auto folder = pattern.parent_path();
    for (const auto& name : ListMatching(folder, pattern.filename().string())) {
      std::error_code ec;
      std::filesystem::remove(folder / name, ec);
    }
  } catch (...) {
    // Failures are not reported: an output that cannot be deleted is overwritten or kept.
  }
}

std::string WithPlatformSeparators(std::string text) {
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  for (char& c : text) {
    if (c == '\\') c = separator;
  }
  return text;
}

}  // namespace tally::frame
