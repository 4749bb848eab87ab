// A server that stops answering (SIGSTOP) in the middle of a statement or of a login: the
// wait ends within the connection's timeout plus a few seconds, with a message naming the
// server. The servers are a private pair of this test (CTest starts and stops them), so
// stopping them disturbs no other test; every stopped process is resumed before a test ends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "automation/error.h"
#include "database/connection.h"
#include "tests/common/error_of.h"

namespace tally::db {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The pair that the test frozen_servers_start started in TALLY_FROZEN_SERVERS_DIR.
class PrivateServers {
 public:
  PrivateServers() : folder_(TALLY_FROZEN_SERVERS_DIR) {
    std::ifstream in(folder_ / "connections.env");
    if (!in) throw std::runtime_error("no private servers in " + folder_.string());
    std::string line;
    while (std::getline(in, line)) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos) texts_[line.substr(0, equals)] = line.substr(equals + 1);
    }
    base_ =
        fs::exists(folder_ / "elsewhere") ? fs::path(FirstLine(folder_ / "elsewhere")) : folder_;
  }

  std::string Text(const std::string& server, const std::string& extra) const {
    const std::string key = server == "postgresql" ? "TALLY_TEST_POSTGRES" : "TALLY_TEST_MARIADB";
    return "odbc:" + texts_.at(key) + extra;
  }
  std::string Port(const std::string& server) const {
    return FirstLine(base_ / (server == "postgresql" ? "postgres" : "mariadb") / "port");
  }
  // The process that accepts connections: the postmaster, or mariadbd.
  pid_t MainProcess(const std::string& server) const {
    const fs::path pidFile = server == "postgresql" ? base_ / "postgres/data/postmaster.pid"
                                                    : base_ / "mariadb/mysqld.pid";
    return static_cast<pid_t>(std::stol(FirstLine(pidFile)));
  }

 private:
  fs::path folder_;
  fs::path base_;
  std::map<std::string, std::string> texts_;
};

// Whether every thread of the process is stopped: kill() returns before they all are, and a
// running thread could still answer.
bool AllThreadsStopped(pid_t pid) {
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code error;
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    if (state != 'T' && state != 't') return false;
  }
  return !error;
}

// Whether a new connection to the port hears the server within the time. MariaDB speaks
// first (its greeting), so a stopped one stays silent; the probe waits in its queue.
bool Greets(const std::string& port, std::chrono::milliseconds within) {
  struct Socket {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ~Socket() {
      if (fd >= 0) close(fd);
    }
  } probe;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (probe.fd < 0 ||
      connect(probe.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return false;
  }
  pollfd wait{probe.fd, POLLIN, 0};
  return poll(&wait, 1, static_cast<int>(within.count())) > 0 && (wait.revents & POLLIN) != 0;
}

// A process stopped for the life of the object.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) { Stop(); }
  // Stops it again while a probe still hears it; false when it would not stay stopped.
  bool Silent(const std::string& port) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!Greets(port, std::chrono::milliseconds(300))) return true;
      std::fprintf(stderr,
                   "process %d still answered on port %s after SIGSTOP; stopping it again\n",
                   static_cast<int>(pid_), port.c_str());
      Stop();
    }
    return false;
  }
  ~Stopped() { kill(pid_, SIGCONT); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;

 private:
  void Stop() {
    kill(pid_, SIGSTOP);
    for (int i = 0; i < 1000 && !AllThreadsStopped(pid_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  pid_t pid_;
};

class FrozenServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { servers_ = new PrivateServers(); }
  static void TearDownTestSuite() {
    delete servers_;
    servers_ = nullptr;
  }
  static PrivateServers* servers_;
};

PrivateServers* FrozenServerTest::servers_ = nullptr;

TEST_P(FrozenServerTest, AStatementOnAStoppedServerEndsNamingIt) {
  const std::string server = GetParam();
  auto connection = OpenConnection(servers_->Text(server, "StatementTimeout=1;"), true);
  // PostgreSQL serves each connection from a process of its own: stopping that one freezes
  // exactly this session.
  const pid_t pid =
      server == "postgresql"
          ? static_cast<pid_t>(
                connection->Execute("SELECT pg_backend_pid() AS p").At(0, 0).ToInt32())
          : servers_->MainProcess(server);
  Error e(0, "");
  {
    Stopped stopped(pid);
    e = ErrorOf([&] { connection->Execute("SELECT 1 AS n"); });
  }
  const std::string where = "127.0.0.1:" + servers_->Port(server);
  EXPECT_NE(e.Description().find(where), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("StatementTimeout"), std::string::npos) << e.Description();
  // The cut connection says so at once from then on.
  const Error later = ErrorOf([&] { connection->Execute("SELECT 1 AS n"); });
  EXPECT_NE(later.Description().find("stopped answering"), std::string::npos)
      << later.Description();
}

TEST_P(FrozenServerTest, ALoginToAStoppedServerEndsNamingIt) {
  const std::string server = GetParam();
  Error e(0, "");
  {
    Stopped stopped(servers_->MainProcess(server));
    // Only MariaDB speaks first; a login must meet a server that says nothing.
    if (server == "mariadb") {
      ASSERT_TRUE(stopped.Silent(servers_->Port(server))) << "the server kept answering";
    }
    e = ErrorOf([&] { OpenConnection(servers_->Text(server, "LoginTimeout=1;"), true); });
  }
  const std::string where = "127.0.0.1:" + servers_->Port(server);
  EXPECT_NE(e.Description().find(where), std::string::npos) << e.Description();
  EXPECT_NE(e.Description().find("LoginTimeout"), std::string::npos) << e.Description();
  EXPECT_EQ(e.Description().find("tally-test-pw"), std::string::npos) << e.Description();
  // Resumed, the server takes logins again.
  auto connection = OpenConnection(servers_->Text(server, "LoginTimeout=10;"), true);
  EXPECT_EQ(connection->Execute("SELECT 2 AS n").At(0, 0).ToText(), "2");
}

INSTANTIATE_TEST_SUITE_P(Servers, FrozenServerTest,
                         ::testing::Values(std::string("postgresql"), std::string("mariadb")),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tally::db
