#include "automation/library_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "automation/error.h"

namespace tally {

namespace {

#if defined(__x86_64__)
constexpr uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kMachine = EM_386;
#else
constexpr uint16_t kMachine = EM_NONE;  // not checked
#endif

#if __SIZEOF_POINTER__ == 8
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

bool ReadAt(int fd, void* out, size_t size, uint64_t offset) {
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool Beyond(uint64_t offset, uint64_t length, uint64_t size) {
  return offset > size || length > size - offset;
}

}  // namespace

std::string LibraryFileProblem(const std::filesystem::path& path) {
  ReadOnlyFile file(path);
  if (file.Get() < 0) return std::strerror(errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  const auto size = static_cast<uint64_t>(info.st_size);
  Ehdr header{};
  if (!ReadAt(file.Get(), &header, std::min<uint64_t>(size, sizeof header), 0))
    return size == 0 ? "file too short" : "cannot read the ELF header";
  if (size >= SELFMAG && std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  if (size < sizeof(Ehdr)) return "file too short";
  if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData ||
      (kMachine != EM_NONE && header.e_machine != kMachine))
    return "built for another machine";
  if (header.e_type != ET_DYN) return "not a shared library";
  if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0)
    return "damaged ELF header (program headers)";
  const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(Phdr);
  if (Beyond(header.e_phoff, tableBytes, size))
    return "truncated: the program headers lie past the end of the file";
  std::vector<Phdr> segments(header.e_phnum);
  if (!ReadAt(file.Get(), segments.data(), tableBytes, header.e_phoff))
    return "cannot read the program headers";
  for (const Phdr& segment : segments) {
    if (segment.p_type == PT_NULL) continue;
    if (Beyond(segment.p_offset, segment.p_filesz, size))
      return "truncated: the file has " + std::to_string(size) + " bytes, its segments need " +
             std::to_string(segment.p_offset + segment.p_filesz);
  }
  if (header.e_shoff != 0 &&
      Beyond(header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize, size))
    return "truncated: the section headers lie past the end of the file";
  return {};
}

void* OpenLibraryChecked(const std::filesystem::path& path, int flags) {
  std::string problem = LibraryFileProblem(path);
  if (problem.empty()) {
    ::dlerror();
    if (void* handle = ::dlopen(path.c_str(), flags)) return handle;
    const char* why = ::dlerror();
    problem = why ? why : "unknown reason";
  }
  throw Error(errc::kCannotCreateObject, "cannot load plug-in " + path.string() + ": " + problem);
}

}  // namespace tally
