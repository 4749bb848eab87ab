#pragma once
// An open file descriptor that is closed when it goes out of scope.

namespace tally {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace tally
