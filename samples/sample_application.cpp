#include "samples/sample_application.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

#include "automation/atomic_file.h"
#include "automation/error.h"
#include "automation/library_check.h"
#include "automation/registry.h"

namespace tally::samples {
namespace {

namespace fs = std::filesystem;

void MakeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    throw Error(errc::kPathNotFound,
                "cannot create the folder " + folder.string() + ": " + error.message());
  }
}

void Copy(const fs::path& from, const fs::path& to) {
  try {
    CopyFileAtomically(from, to);
  } catch (const Error& error) {
    throw Error(errc::kPathNotFound,
                "cannot copy " + from.string() + " to " + to.string() + ": " + error.Description());
  }
}

struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

// Loads the copied library and lets it record itself in the component registry, as a plug-in
// installer does; the empty text on success, else why not. The library stays loaded: a later
// CreateObject in this process (tallyhost demo) finds it there instead of initialising it twice.
std::string SelfRegister(const fs::path& library) {
  // A damaged copy would end the process with SIGBUS inside the loader.
  if (std::string problem = LibraryFileProblem(library); !problem.empty()) return problem;
  std::unique_ptr<void, LibraryCloser> handle(
      dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!handle) {
    const char* why = dlerror();
    return why ? why : "cannot be loaded";
  }
  using Entry = int (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle.get(), "DllRegisterServer"));
  if (!entry) return "has no DllRegisterServer";
  // The entry point can only say that it failed: a registry it cannot use is named here.
  if (std::string problem = RegistryFileProblem(RegistryFilePath()); !problem.empty())
    return problem;
  int rc = entry();
  return rc == 0 ? std::string() : "DllRegisterServer returned " + std::to_string(rc);
}

}  // namespace

std::string SampleSettingsText() {
  return "; Settings of the report plug-ins, one section per report.\n"
         "[考勤月報表]\n"
         "BeginDateFlag=-1\n"
         "EndDateFlag=0\n"
         "BeginDateValue=26\n"
         "EndDateValue=25\n"
         "\n"
         "[考勤月报表]\n"
         "BeginDateFlag=-1\n"
         "EndDateFlag=0\n"
         "BeginDateValue=26\n"
         "EndDateValue=25\n"
         "\n"
         "[考勤匯總報表]\n"
         "Title=考勤匯總報表\n"
         "\n"
         "[工資明細報表]\n"
         "Title=工資明細報表\n";
}

ApplicationReport WriteSampleApplication(const fs::path& dir, const SampleOptions& options,
                                         const ApplicationSources& sources) {
  ApplicationReport report;
  MakeFolder(dir);
  MakeFolder(dir / "plugins");
  MakeFolder(dir / "Model");
  MakeFolder(dir / "system");

  report.database = WriteSampleDatabase(dir / "host.db", options);

  fs::path settings = dir / "system" / "public.sys";
  if (!fs::exists(settings)) {
    WriteFileAtomically(settings, SampleSettingsText());
  }

  std::error_code error;
  if (fs::is_directory(sources.templatesDir, error)) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(sources.templatesDir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      Copy(file, dir / "Model" / file.filename());
      report.templates.push_back(dir / "Model" / file.filename());
    }
    if (files.empty())
      report.warnings.push_back("no templates in " + sources.templatesDir.string());
  } else {
    report.warnings.push_back("no template folder at " + sources.templatesDir.string());
  }

  for (const PluginLibrary& plugin : kPluginLibraries) {
    fs::path built = sources.pluginDir / plugin.file;
    if (!fs::is_regular_file(built, error)) {
      report.warnings.push_back(std::string(plugin.file) + " is not built (looked in " +
                                sources.pluginDir.string() + ")");
      continue;
    }
    fs::path copy = dir / "plugins" / plugin.file;
    Copy(built, copy);
    report.plugins.push_back(copy);
    if (!sources.registerPlugins) continue;
    std::string why = SelfRegister(fs::absolute(copy));
    if (why.empty()) {
      report.registered.push_back(plugin.progId);
    } else {
      report.warnings.push_back(std::string(plugin.progId) + " not registered: " + why);
    }
  }
  return report;
}

}  // namespace tally::samples
