/*
 * Gives each test its own database on a running server. The connection text comes from a settings
 * file; ServerDatabase uses it for an admin connection that creates and later drops the database,
 * and derives from it the text that Open() uses. LoadSample copies a SQLite file in through a
 * writable connection.
 */
#include "tests/common/test_servers.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>

#include "samples/server_copy.h"

namespace tally::testing {

namespace {

std::map<std::string, std::string> ReadSettings() {
  std::ifstream in(TALLY_TEST_SERVERS_FILE);
  if (!in) {
    throw std::runtime_error(std::string("the test servers are not running: no ") +
                             TALLY_TEST_SERVERS_FILE +
                             " (ctest starts them in the test servers_start)");
  }
  std::map<std::string, std::string> settings;
  std::string line;
  while (std::getline(in, line)) {
    // Only the first equals sign splits the line, because the connection text after it contains
    // more of them. Lines without one are skipped.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) settings[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return settings;
}

std::string WithDatabase(const std::string& spec, const std::string& database) {
  // Replaces the name up to the next semicolon and keeps the rest: "Database=tally;Port=1" becomes
  // "Database=t812_1;Port=1".
  return std::regex_replace(spec, std::regex("Database=[^;]*"), "Database=" + database);
}

}  // namespace

const std::vector<std::string>& TestServers() {
  static const std::vector<std::string> servers = {"postgresql", "mariadb"};
  return servers;
}

std::string ServerConnectionText(const std::string& server) {
  const std::string key = server == "postgresql" ? "TALLY_TEST_POSTGRES" : "TALLY_TEST_MARIADB";
  const auto settings = ReadSettings();
  const auto found = settings.find(key);
  if (found == settings.end()) {
    throw std::runtime_error(key + " is missing from " + TALLY_TEST_SERVERS_FILE);
  }
  return "odbc:" + found->second;
}

ServerDatabase::ServerDatabase(const std::string& server)
    : server_(server), adminSpec_(ServerConnectionText(server)) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at the same time, and the counter separates
  // databases within one program.
  name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
  spec_ = WithDatabase(adminSpec_, name_);
  auto admin = db::OpenConnection(adminSpec_, false);
  admin->Execute(server_ == "mariadb" ? "CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4"
                                      : "CREATE DATABASE " + name_);
}

ServerDatabase::~ServerDatabase() {
  try {
    auto admin = db::OpenConnection(adminSpec_, false);
    // PostgreSQL refuses to drop a database that still has sessions; FORCE ends them first.
    admin->Execute(server_ == "mariadb" ? "DROP DATABASE " + name_
                                        : "DROP DATABASE " + name_ + " WITH (FORCE)");
  } catch (...) {
    // The servers and their data go at the end of the run all the same.
  }
}

void ServerDatabase::LoadSample(const std::filesystem::path& sqliteFile) {
  auto writable = Open(false);
  samples::CopySampleToServer(sqliteFile, *writable);
}

std::shared_ptr<db::Connection> ServerDatabase::Open(bool readOnly) const {
  return db::OpenConnection(spec_, readOnly);
}

}  // namespace tally::testing
