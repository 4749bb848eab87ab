// Damaged plug-in libraries: refused with the reason before the loader maps them, so the
// process lives on (a truncated library used to end it with SIGBUS).
#include "automation/library_check.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "automation/error.h"
#include "automation/registry.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

namespace tally {
namespace {

namespace fs = std::filesystem;

struct Damage {
  std::string name;
  size_t keep;          // bytes of the real library kept (npos: replaced by `text`)
  std::string text;     // content when keep is npos
  std::string problem;  // the start of the reason
};

TEST(LibraryCheck, DamagedLibrariesAreRefusedWithTheirReason) {
  const std::string library = testing::FileBytes(TALLY_TEST_PLUGIN);
  ASSERT_GT(library.size(), 8192u);
  const std::vector<Damage> cases = {
      {"empty", 0, "", "file too short"},
      {"header_only", 64, "", "truncated"},
      {"half", 0, "", "truncated"},
      {"text", std::string::npos, "#!/bin/sh\necho not a library, just long enough to look\n",
       "not an ELF file"},
  };
  testing::ScratchFolder folder;
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    const fs::path path = folder / ("lib" + d.name + ".so");
    {
      std::ofstream out(path, std::ios::binary);
      if (d.keep == std::string::npos) {
        out << d.text;
      } else {
        out << library.substr(0, d.name == "half" ? library.size() / 2 : d.keep);
      }
    }
    EXPECT_EQ(LibraryFileProblem(path).rfind(d.problem, 0), 0u) << LibraryFileProblem(path);
    try {
      OpenLibraryChecked(path, RTLD_NOW | RTLD_LOCAL);
      FAIL() << "loaded";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 429);
      EXPECT_EQ(e.Description().rfind("cannot load plug-in " + path.string() + ": " + d.problem, 0),
                0u)
          << e.Description();
    }
  }
}

TEST(LibraryCheck, ARegisteredDamagedLibraryFailsCreateObjectWithTheReason) {
  testing::ScratchFolder folder;
  const fs::path library = folder / "libdamaged.so";
  const std::string bytes = testing::FileBytes(TALLY_TEST_PLUGIN);
  std::ofstream(library, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  ::setenv("TALLY_REGISTRY", (folder / "components.reg").c_str(), 1);
  RegisterLibrary({"TallyTest.Damaged"}, library);
  try {
    CreateObject("TallyTest.Damaged");
    FAIL() << "created";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 429);
    EXPECT_NE(e.Description().find("cannot load plug-in " + library.string() + ": truncated"),
              std::string::npos)
        << e.Description();
  }
  ::unsetenv("TALLY_REGISTRY");
}

TEST(LibraryCheck, AnIntactLibraryPassesAndLoads) {
  EXPECT_EQ(LibraryFileProblem(TALLY_TEST_PLUGIN), "");
  void* handle = OpenLibraryChecked(TALLY_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(::dlsym(handle, "TallyCreateObject"), nullptr);
  ::dlclose(handle);
}

}  // namespace
}  // namespace tally
