// The ProgID registry: in-process factories, the registry file and loading plug-in libraries.
#include "automation/registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "automation/error.h"
#include "tests/common/scratch_folder.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Tracked : public Object {};

class RegistryTest : public ::testing::Test {
 protected:
  fs::path RegistryFile() const { return folder_ / "components.reg"; }

  // Runs the plug-in's self-registration the way a host installer does.
  int CallPluginEntry(const char* entry) {
    void* handle = ::dlopen(TALLY_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    if (!handle) return -1;
    auto function = reinterpret_cast<int (*)()>(::dlsym(handle, entry));
    EXPECT_NE(function, nullptr) << entry;
    const int result = function ? function() : -1;
    ::dlclose(handle);
    return result;
  }

  testing::ScratchFolder folder_;
  EnvGuard registry_{"TALLY_REGISTRY", (folder_ / "components.reg").string()};
};

TEST_F(RegistryTest, CreatesAnObjectFromASelfRegisteredLibrary) {
  ASSERT_EQ(CallPluginEntry("DllRegisterServer"), 0);
  const std::string content = ReadFile(RegistryFile());
  EXPECT_EQ(content, "TallyTest.Echo=" + fs::canonical(TALLY_TEST_PLUGIN).string() + "\n");

  auto echo = CreateObject("TallyTest.Echo");
  ASSERT_NE(echo, nullptr);
  std::vector<Variant> args{Variant("O'Neil")};
  EXPECT_EQ(echo->Invoke("Echo", args), Variant("O'Neil"));
  std::vector<Variant> by_reference{Variant(int32_t{21})};
  echo->Invoke("Double", by_reference);
  EXPECT_EQ(by_reference[0], Variant(42.0));

  // ProgIDs are matched without regard to letter case; the library is loaded once.
  auto again = CreateObject("tallytest.ECHO");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, echo);

  try {
    std::vector<Variant> none;
    echo->Invoke("Frobnicate", none);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 438);
    EXPECT_EQ(e.Description(), "Object doesn't support this property or method: Frobnicate");
  }

  ASSERT_EQ(CallPluginEntry("DllUnregisterServer"), 0);
  EXPECT_EQ(ReadFile(RegistryFile()), "");
  EXPECT_THROW(CreateObject("TallyTest.Echo"), Error);
}

TEST_F(RegistryTest, UpdatesKeepOtherLinesAndReplaceOldEntries) {
  {
    std::ofstream out(RegistryFile());
    out << "# components of this machine\n"
        << "Other.Thing=/opt/other/libthing.so\n"
        << "\n"
        << "tallytest.echo=/old/place/libecho.so\n";
  }
  RegisterLibrary({"TallyTest.Echo", "TallyTest.Second"}, "/new/place/libecho.so");
  EXPECT_EQ(ReadFile(RegistryFile()),
            "# components of this machine\n"
            "Other.Thing=/opt/other/libthing.so\n"
            "\n"
            "TallyTest.Echo=/new/place/libecho.so\n"
            "TallyTest.Second=/new/place/libecho.so\n");
  EXPECT_EQ(RegisteredLibrary("TALLYTEST.SECOND"), fs::path("/new/place/libecho.so"));

  UnregisterLibrary({"TallyTest.Echo", "TallyTest.Second"});
  EXPECT_EQ(ReadFile(RegistryFile()),
            "# components of this machine\n"
            "Other.Thing=/opt/other/libthing.so\n"
            "\n");
  EXPECT_EQ(RegisteredLibrary("TallyTest.Echo"), std::nullopt);
  // No temporary files are left beside the registry.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder_.Path())) {
    if (entry.path().filename() != "components.reg.lock") ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(RegistryTest, ConcurrentRegistrationsLoseNothing) {
  constexpr int kProcesses = 8;
  constexpr int kRounds = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (int r = 0; r < kRounds; ++r) {
          RegisterLibrary({"Proc" + std::to_string(p) + ".Round" + std::to_string(r)},
                          "/lib/p" + std::to_string(p) + ".so");
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p) {
    for (int r = 0; r < kRounds; ++r) {
      EXPECT_EQ(RegisteredLibrary("Proc" + std::to_string(p) + ".Round" + std::to_string(r)),
                fs::path("/lib/p" + std::to_string(p) + ".so"));
    }
  }
}

TEST_F(RegistryTest, RelativeLibraryPathsAreStoredAbsolute) {
  RegisterLibrary({"TallyTest.Relative"}, "plugins/../plugins/libx.so");
  const auto path = RegisteredLibrary("TallyTest.Relative");
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(*path, fs::current_path() / "plugins" / "libx.so");
}

TEST_F(RegistryTest, RejectsProgIdsThatWouldCorruptTheFile) {
  for (const char* bad : {"", "A=B", "Line\nBreak", " Padded", "#Comment"}) {
    try {
      RegisterLibrary({bad}, "/x/lib.so");
      FAIL() << "accepted '" << bad << "'";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errc::kInvalidArgument);
    }
  }
  EXPECT_FALSE(fs::exists(RegistryFile()));
}

TEST_F(RegistryTest, UnknownProgIdNamesItAndTheRegistry) {
  try {
    CreateObject("No.Such.Component");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kCannotCreateObject);
    EXPECT_NE(e.Description().find("ActiveX component can't create object: 'No.Such.Component'"),
              std::string::npos)
        << e.Description();
    EXPECT_NE(e.Description().find(RegistryFile().string()), std::string::npos);
  }
}

TEST_F(RegistryTest, BrokenRegistrationsFailWithTheReason) {
  RegisterLibrary({"Gone.Library"}, folder_ / "missing.so");
  RegisterLibrary({"Not.A.Plugin"}, LibraryPathOf(reinterpret_cast<const void*>(&CreateObject)));
  {
    std::ofstream out(RegistryFile(), std::ios::app);
    out << "Relative.Path=libecho.so\n";
  }
  const std::pair<const char*, const char*> cases[] = {
      {"Gone.Library", "cannot load"},
      {"Not.A.Plugin", "does not export TallyCreateObject"},
      {"Relative.Path", "is not absolute"},
  };
  for (auto [progId, reason] : cases) {
    try {
      CreateObject(progId);
      ADD_FAILURE() << progId << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errc::kCannotCreateObject);
      EXPECT_NE(e.Description().find(std::string("'") + progId + "'"), std::string::npos);
      EXPECT_NE(e.Description().find(reason), std::string::npos) << e.Description();
    }
  }
  // The library serves other ProgIDs than the one registered for it.
  RegisterLibrary({"Wrong.Name"}, fs::path(TALLY_TEST_PLUGIN));
  try {
    CreateObject("Wrong.Name");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("does not provide it"), std::string::npos) << e.Description();
  }
}

TEST_F(RegistryTest, InProcessFactoriesComeFirst) {
  RegisterLibrary({"TallyTest.Echo"}, fs::path(TALLY_TEST_PLUGIN));
  int made = 0;
  RegisterFactory("TallyTest.Echo", [&made] {
    ++made;
    return std::make_shared<Tracked>();
  });
  EXPECT_NE(CreateObjectAs<Tracked>("tallytest.echo"), nullptr);
  EXPECT_EQ(made, 1);
  UnregisterFactory("TALLYTEST.ECHO");
  // Now the library answers, and its object is not a Tracked.
  try {
    CreateObjectAs<Tracked>("TallyTest.Echo");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errc::kTypeMismatch);
    EXPECT_NE(e.Description().find("TallyTest.Echo"), std::string::npos);
  }
  RegisterFactory("TallyTest.Null", [] { return std::shared_ptr<Object>(); });
  EXPECT_THROW(CreateObject("TallyTest.Null"), Error);
  UnregisterFactory("TallyTest.Null");
}

// A registry path that is no file: every use is refused with the reason, and nothing waits
// on a FIFO. Registration through the plug-in's entry point fails without touching it.
TEST_F(RegistryTest, ARegistryThatIsNoFileIsRefusedByName) {
  const struct {
    const char* kind;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directories(p); }},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path file = folder_ / (std::string(c.kind) + ".reg");
    c.make(file);
    EnvGuard registry("TALLY_REGISTRY", file.string());
    const std::string reason = "the component registry '" + file.string() + "' is a " + c.kind +
                               ", not a file: remove it, or name another file with TALLY_REGISTRY";
    EXPECT_EQ(RegistryFileProblem(file), reason);
    const std::function<void()> uses[] = {
        [] { RegisterLibrary({"TallyTest.Echo"}, fs::path(TALLY_TEST_PLUGIN)); },
        [] { UnregisterLibrary({"TallyTest.Echo"}); },
        [] { (void)RegisteredLibrary("TallyTest.Echo"); },
    };
    for (const auto& use : uses) {
      try {
        use();
        ADD_FAILURE() << "used";
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), errc::kPathFileAccessError);
        EXPECT_EQ(e.Description(), "Path/File access error: " + reason);
      }
    }
    EXPECT_EQ(CallPluginEntry("DllRegisterServer"), 1);
  }
  EXPECT_EQ(RegistryFileProblem(RegistryFile()), "") << "nothing there yet";
}

TEST(RegistryFilePath, FollowsTheEnvironment) {
  {
    EnvGuard reg("TALLY_REGISTRY", "/etc/tally/x.reg");
    EXPECT_EQ(RegistryFilePath(), fs::path("/etc/tally/x.reg"));
  }
  EnvGuard no_reg("TALLY_REGISTRY", std::nullopt);
  {
    EnvGuard xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryFilePath(), fs::path("/cfg/tally/components.reg"));
  }
  EnvGuard no_xdg("XDG_CONFIG_HOME", std::nullopt);
  EnvGuard home("HOME", "/home/hr");
  EXPECT_EQ(RegistryFilePath(), fs::path("/home/hr/.config/tally/components.reg"));
  EnvGuard empty_reg("TALLY_REGISTRY", "");
  EXPECT_EQ(RegistryFilePath(), fs::path("/home/hr/.config/tally/components.reg"));
}

TEST(Object, UnsupportedMembersRaise438WithTheirName) {
  Tracked object;
  std::vector<Variant> args;
  try {
    object.InvokeById(0x60030000, args);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 438);
    EXPECT_EQ(e.Description(),
              "Object doesn't support this property or method: dispatch id 0x60030000");
  }
}

TEST(LibraryPathOf, NamesTheLibraryHoldingAnAddress) {
  const fs::path path = LibraryPathOf(reinterpret_cast<const void*>(&RegisterLibrary));
  EXPECT_TRUE(path.is_absolute());
  EXPECT_EQ(path.filename(), "libtally_automation.so");
}

}  // namespace
}  // namespace tally
