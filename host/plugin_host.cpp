#include "host/plugin_host.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/library_check.h"
#include "automation/registry.h"
#include "host/host_database.h"
#include "host/launcher_text.h"
#include "host/options.h"
#include "hostkit/components.h"
#include "spreadsheet/application.h"

namespace tally::host {

namespace {

// QApplication keeps references to these for its whole life.
int qtArgc = 1;
char qtProgramName[] = "tallyhost";
char* qtArgv[] = {qtProgramName, nullptr};

}  // namespace

QtSession::QtSession(bool offscreen) {
  if (offscreen) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QCoreApplication>(qtArgc, qtArgv);
  } else {
    app_ = std::make_unique<QApplication>(qtArgc, qtArgv);
  }
}

QtSession::~QtSession() = default;

int QtSession::Exec() {
  return app_->exec();
}
void QtSession::Quit() {
  app_->quit();
}
void QtSession::ProcessEvents() {
  QCoreApplication::processEvents();
}

bool QtSession::HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::string(platform) == "offscreen") return false;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

std::string ConnectionSpec(const HostOptions& options) {
  if (options.db) return *options.db;
  if (options.app) {
    if (auto setting = ConnectionSetting(*options.app)) return *setting;
    return "sqlite:" + (*options.app / "host.db").string();
  }
  throw UsageError("no database: give --db CONN or --app DIR");
}

PluginHost::PluginHost(const HostOptions& options) : app_(options.app) {
  connection_ = OpenHostDatabase(ConnectionSpec(options));
  hostkit::RegisterHostComponents(connection_, options.language);
  sheet::RegisterApplicationFactory();
}

PluginHost::~PluginHost() = default;

namespace {

// The library named for the ProgID's first part (Tallymonth.KQ: libTallymonth.so, without
// regard to letter case); only when there is none, every library of the folder in name order.
std::vector<std::filesystem::path> PluginCandidates(const std::filesystem::path& folder,
                                                    const std::string& progId) {
  std::vector<std::filesystem::path> named;
  std::vector<std::filesystem::path> others;
  const std::string wanted = "lib" + progId.substr(0, progId.find('.')) + ".so";
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".so") continue;
    (SameLetters(it->path().filename().string(), wanted) ? named : others).push_back(it->path());
  }
  if (!named.empty()) return named;
  std::sort(others.begin(), others.end());
  return others;
}

}  // namespace

// Only the library of the ProgID asked for is loaded, so a damaged library elsewhere in the
// folder cannot stop this one.
std::shared_ptr<Object> PluginHost::Create(const std::string& progId) {
  if (!app_) return CreateObject(progId);
  const std::filesystem::path folder = *app_ / "plugins";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    throw Error(errc::kPathNotFound,
                LauncherText(LauncherMessage::kPluginFolderNotFound, {folder.string()}));
  }
  // Asked directly, as the host asks a library it found: the user's registry is left alone.
  std::optional<Error> loadFailure;
  for (const std::filesystem::path& library : PluginCandidates(folder, progId)) {
    try {
      // Kept loaded until the process ends: the plug-in's module state (its window among it)
      // must outlive every object the host holds, as with any in-process server.
      OpenLibraryChecked(library, RTLD_NOW | RTLD_LOCAL);
      if (auto object = CreateObjectIn(library, progId)) return object;
    } catch (const Error& error) {
      if (!loadFailure) loadFailure = error;
    }
  }
  // A damaged library may be the one that serves it: say what is wrong with it.
  if (loadFailure) throw *loadFailure;
  throw Error(errc::kCannotCreateObject, "ActiveX component can't create object: '" + progId +
                                             "' (no plug-in in " + folder.string() + " serves it)");
}

std::shared_ptr<frame::WindowDriver> PluginHost::WindowOf(const std::shared_ptr<Object>& plugin) {
  auto source = std::dynamic_pointer_cast<frame::WindowSource>(plugin);
  std::shared_ptr<frame::WindowDriver> window = source ? source->SelectionWindow() : nullptr;
  if (!window)
    throw Error(errc::kNotSupported, "the plug-in object has no selection window to drive");
  return window;
}

void PluginHost::ShowA(Object& plugin, const ShowArguments& arguments) {
  std::vector<Variant> args;
  args.emplace_back(arguments.user);
  args.emplace_back(arguments.title);
  args.emplace_back(arguments.table);
  args.emplace_back(arguments.caption);
  args.push_back(arguments.date ? Variant(*arguments.date) : Variant());
  args.emplace_back(arguments.language);
  plugin.Invoke("ShowA", args);
}

}  // namespace tally::host
