#include "tests/common/file_bytes.h"

#include <fstream>
#include <iterator>

namespace tally::testing {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tally::testing
