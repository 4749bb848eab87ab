// The Tallymonth library's entry points: self-registration into the component registry,
// creation of Tallymonth.KQ by ProgID from there, and unregistration.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "automation/error.h"
#include "automation/registry.h"
#include "frame/window_driver.h"
#include "tests/host/test_folder.h"

namespace tally {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TallymonthLibrary, RegistersCreatesAndUnregistersTallymonthKQ) {
  const auto folder = test::MakeTestFolder("registry");
  const auto registry = folder / "components.reg";
  setenv("TALLY_REGISTRY", registry.c_str(), 1);

  void* library = dlopen(TALLYMONTH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Entry = int (*)();
  auto registerServer = reinterpret_cast<Entry>(dlsym(library, "DllRegisterServer"));
  auto unregisterServer = reinterpret_cast<Entry>(dlsym(library, "DllUnregisterServer"));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_NE(unregisterServer, nullptr);
  ASSERT_NE(dlsym(library, "TallyCreateObject"), nullptr);

  ASSERT_EQ(registerServer(), 0);
  const std::string written = ReadFile(registry);
  EXPECT_NE(written.find("Tallymonth.KQ"), std::string::npos) << written;
  EXPECT_NE(written.find(std::filesystem::canonical(TALLYMONTH_LIBRARY).string()),
            std::string::npos)
      << written;

  auto plugin = CreateObject("Tallymonth.KQ");
  ASSERT_TRUE(plugin);
  EXPECT_TRUE(std::dynamic_pointer_cast<frame::WindowSource>(plugin))
      << "the host reaches the window through KQ";
  EXPECT_THROW(CreateObject("Tallymonth.Other"), Error);

  ASSERT_EQ(unregisterServer(), 0);
  EXPECT_EQ(ReadFile(registry).find("Tallymonth.KQ"), std::string::npos);
  unsetenv("TALLY_REGISTRY");
}

}  // namespace
}  // namespace tally
