#pragma once
// Qt wants a private runtime folder; without XDG_RUNTIME_DIR (ssh, cron, containers) it warns on
// every run. Give it one of our own before Qt starts.

namespace tally::host {

// When XDG_RUNTIME_DIR is unset or empty, points it at /tmp/tally-runtime-UID, created with mode
// 0700. Leaves the environment alone when that folder exists but is not ours and private.
void EnsureRuntimeDir();

}  // namespace tally::host
