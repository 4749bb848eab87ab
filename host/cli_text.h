#pragma once
// The launcher's command-line conventions in one place: how errors and usage mistakes read,
// and the check that standard output really took what was written to it.

#include <string>

#include "automation/error.h"

namespace tally::host {

// Exit codes of every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // an error, or an export that failed
inline constexpr int kExitUsage = 2;      // a usage or script mistake
inline constexpr int kExitRefused = 3;    // the plug-in made no report and reported no failure
inline constexpr int kExitCancelled = 4;  // a dialog of the export was cancelled

// "DESCRIPTION (error N)": the reason first, the number kept for whoever looks it up.
std::string ErrorText(const Error& error);

// "tallyhost COMMAND: MESSAGE" and a hint at the command's --help on standard error; 2.
int UsageFailure(const std::string& command, const std::string& message);

// Flushes standard output. On a write error (a full disk, a closed pipe) says so on standard
// error naming the reason and returns false.
bool StandardOutputWritten(const std::string& command);
// Keeps the reason of the first failed write to standard output (errno at the failure).
void NoteOutputError(int reason);

}  // namespace tally::host
