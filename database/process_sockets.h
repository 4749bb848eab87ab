#pragma once
// The sockets this process holds open, so that a connection whose server stopped answering
// can be cut: a driver blocked reading from a frozen server gets an end of file instead of
// waiting for ever, however it waits.

#include <sys/types.h>

#include <vector>

namespace tally::db {

struct OpenSocket {
  int descriptor = -1;
  ino_t inode = 0;  // tells a descriptor number that was reused for another socket
  bool operator==(const OpenSocket&) const = default;
};

std::vector<OpenSocket> OpenSockets();

// The sockets of after that before does not hold: those a call in between opened.
std::vector<OpenSocket> NewSockets(const std::vector<OpenSocket>& before,
                                   const std::vector<OpenSocket>& after);

// Shuts both directions of each socket that is still the one listed; nothing is closed, the
// driver still owns the descriptors.
void ShutDownSockets(const std::vector<OpenSocket>& sockets);

}  // namespace tally::db
