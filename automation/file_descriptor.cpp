#include "automation/file_descriptor.h"

#include <unistd.h>

namespace tally {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tally
