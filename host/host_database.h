#pragma once
// The host database the launcher opens: where its connection text comes from and the check
// that the database really is a host database.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "database/connection.h"

namespace tally::host {

// APP/system/host.connection: one line, the connection text of an application folder whose
// host database lives on a server (written by `tallyhost sample DIR --db odbc:...`).
std::filesystem::path ConnectionSettingFile(const std::filesystem::path& app);

// The connection text set in the application folder, when there is one.
std::optional<std::string> ConnectionSetting(const std::filesystem::path& app);
// Writes it, readable by its owner only (it may hold a password).
void WriteConnectionSetting(const std::filesystem::path& app, const std::string& spec);

// Opens spec read-only and checks that it holds the host's field catalogue. Every failure is
// one Error naming the connection, its password masked.
std::shared_ptr<db::Connection> OpenHostDatabase(const std::string& spec);

}  // namespace tally::host
