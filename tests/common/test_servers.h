#pragma once
// The PostgreSQL and MariaDB instances that the test run started (scripts/test-servers.sh):
// a fresh database on one of them for each test, with the sample data when asked, dropped at
// the end.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/connection.h"

namespace tally::testing {

// "postgresql", "mariadb": the servers every server test runs over.
const std::vector<std::string>& TestServers();

// The connection text ("odbc:...") of the server's own database of the run. Throws
// std::runtime_error naming the settings file when the servers were not started.
std::string ServerConnectionText(const std::string& server);

class ServerDatabase {
 public:
  // An empty database of its own on server.
  explicit ServerDatabase(const std::string& server);
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  // The tables and rows of a sample SQLite file, as `tallyhost sample --db` puts them there.
  void LoadSample(const std::filesystem::path& sqliteFile);

  const std::string& Server() const { return server_; }
  const std::string& Name() const { return name_; }
  const std::string& ConnectionText() const { return spec_; }  // "odbc:...;Database=NAME;"
  std::shared_ptr<db::Connection> Open(bool readOnly = true) const;

 private:
  std::string server_;
  std::string name_;
  std::string spec_;
  std::string adminSpec_;
};

}  // namespace tally::testing
