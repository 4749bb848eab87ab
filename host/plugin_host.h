#pragma once
// What the launcher does as the host: opens the database read-only, registers the host's
// components and the spreadsheet engine, makes the plug-ins known, creates one by ProgID and
// calls ShowA late-bound.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "automation/object.h"
#include "automation/variant.h"
#include "database/connection.h"
#include "frame/window_driver.h"

class QCoreApplication;

namespace tally::host {

// The Qt application of a launcher command. A scripted run (offscreen) shows nothing to
// anybody: it gets an event loop without widgets, so the window runs its logic and no view.
class QtSession {
 public:
  explicit QtSession(bool offscreen);
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

  int Exec();
  void Quit();
  void ProcessEvents();
  // A display to show windows on (X11 or Wayland, and not forced offscreen).
  static bool HasDisplay();

 private:
  std::unique_ptr<QCoreApplication> app_;
};

struct HostOptions {
  std::optional<std::filesystem::path> app;  // APP: plug-ins from APP/plugins, db APP/host.db
  std::optional<std::string> db;             // "sqlite:PATH" or "odbc:..."
  int16_t language = 1028;                   // the host's own language (its components' texts)
};

struct ShowArguments {
  std::string user;
  std::string title;
  std::string table;
  std::string caption;
  std::optional<Date> date;  // omitted when empty
  int16_t language = 0;
};

class PluginHost {
 public:
  // Throws Error when the database cannot be opened or a plug-in library cannot register.
  explicit PluginHost(const HostOptions& options);
  ~PluginHost();
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  const std::shared_ptr<db::Connection>& Connection() const { return connection_; }

  // CreateObject(progId); with an APP folder the plug-in comes from APP/plugins, and only
  // its library is loaded. A damaged library: Error 429 "cannot load plug-in FILE: REASON".
  std::shared_ptr<Object> Create(const std::string& progId);
  // The plug-in's selection window; Error 438 when the object offers none.
  static std::shared_ptr<frame::WindowDriver> WindowOf(const std::shared_ptr<Object>& plugin);
  // ShowA through Invoke, the arguments positional as the host passes them.
  static void ShowA(Object& plugin, const ShowArguments& arguments);

 private:
  std::optional<std::filesystem::path> app_;
  std::shared_ptr<db::Connection> connection_;
};

// The connection spec of the options: --db, else sqlite:APP/host.db. Throws UsageError.
std::string ConnectionSpec(const HostOptions& options);

}  // namespace tally::host
