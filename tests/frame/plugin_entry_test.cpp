// The plug-in libraries' entry points: self-registration into the component registry,
// creation of the KQ by ProgID from there, and unregistration.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>

#include "automation/error.h"
#include "automation/registry.h"
#include "frame/window_driver.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

namespace tally {
namespace {

using testing::FileBytes;

struct PluginLibrary {
  const char* path;
  const char* progId;
  const char* otherProgId;   // one the library does not serve
  const char* foldedProgId;  // the ProgID in another letter case
};

// GoogleTest finds this overload through the argument's namespace and prints the ProgID in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const PluginLibrary& plugin, std::ostream* out) {
  *out << plugin.progId;
}

class PluginLibraryEntry : public ::testing::TestWithParam<PluginLibrary> {};

// The order matters: creation by ProgID works from the registry file that registration has just
// written, and unregistration must then remove the entry from that same file.
TEST_P(PluginLibraryEntry, RegistersCreatesAndUnregistersItsKQ) {
  const PluginLibrary& plugin = GetParam();
  const testing::ScratchFolder folder("registry");
  const auto registry = folder / "components.reg";
  // The variable points the registry at a scratch file, so the entry points do not touch the one
  // in normal use. It has to be set before either of them runs.
  setenv("TALLY_REGISTRY", registry.c_str(), 1);

  // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not at a later
  // call. RTLD_LOCAL keeps this library's symbols from being used to resolve those of libraries
  // loaded afterwards.
  void* library = dlopen(plugin.path, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Entry = int (*)();
  auto registerServer = reinterpret_cast<Entry>(dlsym(library, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<Entry>(dlsym(library, "DllUnregisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);
  ASSERT_NE(dlsym(library, "TallyCreateObject"), nullptr);

  ASSERT_EQ(registerServer(), 0);
  const std::string written = FileBytes(registry);
  EXPECT_NE(written.find(plugin.progId), std::string::npos) << written;
  // The entry must hold the full path with symbolic links resolved, whatever form the path was
  // given in.
  EXPECT_NE(written.find(std::filesystem::canonical(plugin.path).string()), std::string::npos)
      << written;

  auto object = CreateObject(plugin.progId);
  ASSERT_TRUE(object);
  EXPECT_TRUE(std::dynamic_pointer_cast<frame::WindowSource>(object))
      << "the host reaches the window through KQ";
  EXPECT_TRUE(CreateObject(plugin.foldedProgId)) << "ProgIDs match without regard to letter case";
  EXPECT_THROW(CreateObject(plugin.otherProgId), Error);

  ASSERT_EQ(unregisterServer(), 0);
  EXPECT_EQ(FileBytes(registry).find(plugin.progId), std::string::npos);
  unsetenv("TALLY_REGISTRY");
}

INSTANTIATE_TEST_SUITE_P(
    Deliverables, PluginLibraryEntry,
    ::testing::Values(
        PluginLibrary{TALLYMONTH_LIBRARY, "Tallymonth.KQ", "Tallymonth.Other", "TALLYMONTH.kq"},
        PluginLibrary{TALLYSUM_LIBRARY, "Tallysum.KQ", "Tallysum.Other", "tallysum.kq"}),
    [](const ::testing::TestParamInfo<PluginLibrary>& info) {
      // Parameter names may not contain a dot, so "Tallymonth.KQ" is cut to "Tallymonth".
      return std::string(info.param.progId).substr(0, std::string(info.param.progId).find('.'));
    });

}  // namespace
}  // namespace tally
