#include "host/host_database.h"
#include "host/launcher_text.h"

#include <fstream>
#include <system_error>

#include "automation/error.h"
#include "database/connection_text.h"
#include "database/sql_names.h"

namespace tally::host {

namespace fs = std::filesystem;

fs::path ConnectionSettingFile(const fs::path& app) {
  return app / "system" / "host.connection";
}

std::optional<std::string> ConnectionSetting(const fs::path& app) {
  std::ifstream in(ConnectionSettingFile(app));
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line.empty()) return std::nullopt;
  return line;
}

void WriteConnectionSetting(const fs::path& app, const std::string& spec) {
  const fs::path file = ConnectionSettingFile(app);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  {
    std::ofstream out(file, std::ios::trunc);
    out << spec << "\n";
    if (!out) {
      throw Error(errc::kPathNotFound,
                  LauncherText(LauncherMessage::kCannotWriteFile, {file.string()}));
    }
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
}

std::shared_ptr<db::Connection> OpenHostDatabase(const std::string& spec) {
  const std::string shown = db::MaskedConnectionText(spec);
  std::shared_ptr<db::Connection> connection;
  try {
    connection = db::OpenConnection(spec, /*readOnly=*/true);
  } catch (const Error& error) {
    // The ODBC driver names the connection itself; the others get it named here.
    if (error.Description().find(shown) != std::string::npos) throw;
    throw Error(error.Number(),
                LauncherText(LauncherMessage::kCannotOpenDatabase, {shown, error.Description()}),
                error.Source());
  }
  try {
    connection->Execute("SELECT COUNT(*) FROM " + db::TableRef(*connection, "TableInfo"));
  } catch (const Error& error) {
    throw Error(error.Number(),
                LauncherText(LauncherMessage::kNoHostTables, {shown, error.Description()}),
                error.Source());
  }
  return connection;
}

}  // namespace tally::host
