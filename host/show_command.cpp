// tallyhost show, run and demo: the launcher as the host of a plug-in's selection window,
// shown on the display, driven by a script, or run on the sample application folder.

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "automation/atomic_file.h"
#include "automation/calendar.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "database/connection_text.h"
#include "database/sql_names.h"
#include "frame/plugin_context.h"
#include "host/cli_text.h"
#include "host/command.h"
#include "host/export_log.h"
#include "host/export_watch.h"
#include "host/host_database.h"
#include "host/install_layout.h"
#include "host/launcher_text.h"
#include "host/options.h"
#include "host/plugin_host.h"
#include "host/script_driver.h"
#include "host/script_events.h"
#include "host/scripted_dialogs.h"
#include "resources/message_table.h"

namespace tally::host {

namespace {

const char* const kShowHelp =
    "Usage: tallyhost show PROGID [--app DIR] [--db CONN] --user U --title T --table TBL\n"
    "                      [--caption C] [--date \"YYYY-MM-DD[ HH:MM]\"] [--lang N]\n\n"
    "Acts as the host: opens the database read-only, registers the host components,\n"
    "creates the plug-in by its ProgID (Tallymonth.KQ, Tallysum.KQ), calls ShowA and runs\n"
    "the selection window until it is closed. Needs a display. Exit 1 when the last\n"
    "export failed, else 0.\n\n"
    "  --app DIR      application folder: plug-ins from DIR/plugins, database DIR/host.db;\n"
    "                 without it the plug-in comes from the component registry\n"
    "  --db CONN      sqlite:PATH or odbc:CONNECTION-STRING (overrides DIR/host.db)\n"
    "  --user U       the signed-in user (VarUser)\n"
    "  --title T      the host title (VarTitle)\n"
    "  --table TBL    the attendance-result or summary table (varTable)\n"
    "  --caption C    VarCaption (accepted, not used by the plug-ins)\n"
    "  --date D       the working date (varSysDate); omitted: the first of this month\n"
    "  --lang N       the language type (vLanType); default the interface language's\n"
    "                 (1028 traditional, 2052 simplified: TALLY_UI_LANG or the locale)\n";

const char* const kRunHelp =
    "Usage: tallyhost run PROGID [--app DIR] [--db CONN] --user U --title T --table TBL\n"
    "                     [--caption C] [--date \"YYYY-MM-DD[ HH:MM]\"] [--lang N]\n"
    "                     --script FILE|-\n\n"
    "Drives the same window as `show` without a display (Qt offscreen) from a script (FILE,\n"
    "or - for standard input); the other options are those of `tallyhost show --help`.\n"
    "One action per line ('#' starts a comment, TEXT is the rest of the line):\n"
    "  year N | month N             set a spinner (a value it refuses is refused)\n"
    "  begin YYYY-MM-DD | end ...   set a date picker (monthly window)\n"
    "  node KEY                     click the tree node with that key\n"
    "  select I ... | none | all    replace the list's selection (0-based)\n"
    "  empid TEXT | employee TEXT   type into a search box\n"
    "  enter empid|employee         press Enter there\n"
    "  wagetype TEXT | title TEXT   the summary window's wage type and title\n"
    "  answer [TEXT] | answer-cancel   queue the next input-box answer\n"
    "  reply ok|cancel|yes|no       queue the next message-box button\n"
    "  confirm | dump | close\n\n"
    "Events go to standard output, one JSON object a line: database (first: the connection\n"
    "text, passwords as ***, and the dialect), status, progress (value and max, as often as\n"
    "the window would repaint its bar, the last at max), msgbox, inputbox, report, state,\n"
    "and last done (the outcome of the last confirm, the report's path, its block count,\n"
    "the employees sent that got no block).\n"
    "A box with only OK needs no reply; another box takes the next queued reply or its\n"
    "default button; an input box the next queued answer or its preset.\n"
    "Reports open in no viewer unless TALLY_VIEWER names one.\n"
    "Every export is logged in $XDG_STATE_HOME/tally/exports.log.\n\n"
    "Exit status: 0 a report was made (or the script asked for none), 1 the export failed\n"
    "(or an error ended the run), 2 a usage or script error (unknown action, bad argument,\n"
    "node key that does not exist), 3 the plug-in refused the export, 4 a dialog of the\n"
    "export was cancelled. The last confirm of the script decides.\n";

const char* const kDemoHelp =
    "Usage: tallyhost demo [--app DIR] [--summary]\n\n"
    "Writes the sample application folder DIR (default ./app) when it is missing, then runs\n"
    "the monthly plug-in (Tallysum with --summary) as the sample user admin for the latest\n"
    "sample month: the window when there is a display, otherwise a scripted export of one\n"
    "department, printing the database it reads (a JSON database event), the status text\n"
    "and the output path.\n\n"
    "  --app DIR      the application folder\n"
    "  --summary      the summary plug-in instead of the monthly one\n"
    "  --title T      the host title (default 考勤月報表, or 考勤匯總報表 with --summary)\n"
    "  --table TBL    the table (default AttenResult, or AttenSum with --summary)\n\n"
    "Exit status as for `tallyhost run`: 0 a report was made, 1 failed, 2 usage error,\n"
    "3 refused, 4 cancelled.\n";

const OptionSpec kShowOptions{{"app", "db", "user", "title", "table", "caption", "date", "lang"},
                              {}};
const OptionSpec kRunOptions{
    {"app", "db", "user", "title", "table", "caption", "date", "lang", "script"}, {}};
const OptionSpec kDemoOptions{{"app", "title", "table"}, {"summary"}};

struct Session {
  std::string progId;
  HostOptions host;
  ShowArguments show;
};

// The language type handed to ShowA; the host's own components follow it where they can.
void SetLanguage(Session& session, int16_t languageType) {
  session.show.language = languageType;
  constexpr int16_t kSimplified = 2052;
  session.host.language = languageType == kSimplified ? kSimplified : 1028;
}

Session ParseSession(const Options& options) {
  if (options.Positional().size() != 1) throw UsageError("expects one PROGID");
  Session session;
  session.progId = options.Positional().front();
  if (auto app = options.Value("app")) session.host.app = std::filesystem::absolute(*app);
  session.host.db = options.Value("db");
  session.show.user = options.Required("user");
  session.show.title = options.Required("title");
  session.show.table = options.Required("table");
  session.show.caption = options.Value("caption").value_or("");
  if (auto date = options.Value("date")) {
    session.show.date = ParseDate(*date);
    if (!session.show.date) throw UsageError("--date is not a date: " + *date);
  }
  SetLanguage(session, res::UiLanguage());
  if (auto lang = options.Value("lang")) {
    try {
      SetLanguage(session, Variant(*lang).ToInt16());
    } catch (const Error&) {
      throw UsageError("--lang is not a 16-bit whole number: " + *lang);
    }
  }
  ConnectionSpec(session.host);  // a missing database is a usage error
  return session;
}

// The log line of an export of the session.
void LogExport(const Session& session, const std::string& outcome, const std::string& path,
               double seconds) {
  ExportLogEntry entry;
  entry.user = session.show.user;
  entry.plugin = session.progId;
  entry.templ = session.host.app && !path.empty()
                    ? TemplateOfReport(*session.host.app / "Model", path)
                    : std::string("?");
  entry.database = ConnectionSpec(session.host);
  entry.outcome = outcome;
  entry.path = path;
  entry.seconds = seconds;
  AppendExportLog(entry, std::cerr);
}

// The shown windows' title bars name the database they read (password as ***), so that a
// window on the wrong database is seen as such.
void NameDatabaseInTitles(const std::string& spec, const std::string& dialect) {
  const QString suffix =
      QString::fromStdString(" — " + db::MaskedConnectionText(spec) + " (" + dialect + ")");
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && !widget->windowTitle().endsWith(suffix)) {
      widget->setWindowTitle(widget->windowTitle() + suffix);
    }
  }
}

// Shows the window and runs the event loop until it unloads.
int ShowWindow(const Session& session) {
  if (!QtSession::HasDisplay()) {
    std::cerr << "tallyhost show: no display (DISPLAY or WAYLAND_DISPLAY); use `tallyhost run`"
                 " to drive the window from a script\n";
    return 1;
  }
  QtSession qt(/*offscreen=*/false);
  PluginHost host(session.host);
  auto plugin = host.Create(session.progId);
  auto window = PluginHost::WindowOf(plugin);
  window->SetClosedListener([&qt] { qt.Quit(); });
  // The window says what it is about to do before each generator call: an export's time
  // runs from the last status change before its report.
  auto statusChanged = std::chrono::steady_clock::now();
  window->SetStatusListener(
      [&statusChanged](const std::string&) { statusChanged = std::chrono::steady_clock::now(); });
  std::optional<int32_t> lastResult;
  window->SetReportListener([&](int32_t result, const std::string& path) {
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - statusChanged;
    LogExport(session, result >= 0 ? "made" : "failed", path, took.count());
    lastResult = result;
  });
  auto forget = [&window] {
    window->SetClosedListener({});
    window->SetStatusListener({});
    window->SetReportListener({});
  };
  try {
    PluginHost::ShowA(*plugin, session.show);
    NameDatabaseInTitles(ConnectionSpec(session.host), host.Connection()->Dialect().Name());
    if (window->IsLoaded()) qt.Exec();
  } catch (...) {
    forget();
    throw;
  }
  forget();
  // Closed without an export is fine; closed after a failed one is not.
  return lastResult && *lastResult < 0 ? kExitFailed : kExitOk;
}

// An in-process factory for the lifetime of this object.
class FactoryRegistration {
 public:
  FactoryRegistration(std::string progId, ObjectFactory factory) : progId_(std::move(progId)) {
    RegisterFactory(progId_, std::move(factory));
  }
  ~FactoryRegistration() { UnregisterFactory(progId_); }
  FactoryRegistration(const FactoryRegistration&) = delete;
  FactoryRegistration& operator=(const FactoryRegistration&) = delete;

 private:
  std::string progId_;
};

// The host of a scripted run: Qt offscreen, the plug-in's window shown, its message and
// input boxes answered from the script's queues and reported as events.
class ScriptedHost {
 public:
  ScriptedHost(const Session& session, std::ostream& eventStream)
      : session_(session),
        viewer_(ScriptedViewer()),
        qt_(/*offscreen=*/true),
        host_(session.host),
        events_(eventStream),
        dialogs_(std::make_shared<frame::ScriptedDialogs>(events_)),
        dialogsRegistration_(frame::kDialogsProgId, [dialogs = dialogs_] { return dialogs; }) {
    events_.Database(ConnectionSpec(session.host), host_.Connection()->Dialect().Name());
    plugin_ = host_.Create(session.progId);
    window_ = PluginHost::WindowOf(plugin_);
    // Listeners first, so the statuses of the load are reported too.
    window_->SetStatusListener([this](const std::string& text) { events_.Status(text); });
    window_->SetProgressListener([this](int32_t value, int32_t max) {
      events_.Progress(value, max);
      lastProgress_ = {value, max};
    });
    window_->SetReportListener([this](int32_t result, const std::string& path) {
      events_.Report(result, path);
      watch_.Report(result, path);
    });
    try {
      PluginHost::ShowA(*plugin_, session.show);
    } catch (...) {
      window_->SetStatusListener({});
      window_->SetProgressListener({});
      window_->SetReportListener({});
      throw;
    }
    qt_.ProcessEvents();
  }
  ~ScriptedHost() {
    if (!window_) return;
    try {
      if (window_->IsLoaded()) window_->Close();
    } catch (const std::exception& error) {
      std::cerr << "tallyhost: closing the window failed: " << error.what() << "\n";
    }
    // The window lives on in the plug-in's module state; it must not call back into us.
    window_->SetStatusListener({});
    window_->SetProgressListener({});
    window_->SetReportListener({});
  }
  ScriptedHost(const ScriptedHost&) = delete;
  ScriptedHost& operator=(const ScriptedHost&) = delete;

  frame::WindowDriver& Window() { return *window_; }

  // Throws frame::ScriptError.
  void Run(std::istream& script, std::ostream& warnings, bool closeAtEnd = true) {
    frame::ScriptDriver driver(*window_, *dialogs_, events_, warnings);
    driver.SetIdle([this] { qt_.ProcessEvents(); });
    driver.SetConfirmHooks([this] { BeforeConfirm(); }, [this] { AfterConfirm(); });
    driver.Run(script, closeAtEnd);
  }

  // What the last confirm came to (outcome "none" when there was none).
  const frame::ExportSummary& Summary() const { return summary_; }
  // The last event of the run.
  void Done() { events_.Done(summary_); }

 private:
  // Nobody watches a scripted run: its reports open nowhere unless a viewer is asked for.
  static bool ScriptedViewer() { return ::setenv("TALLY_VIEWER", "none", /*overwrite=*/0) == 0; }

  void BeforeConfirm() {
    watch_.Begin(window_->State(), dialogs_->Cancellations());
    lastProgress_.reset();
  }

  void AfterConfirm() {
    summary_ = watch_.Finish(window_->StatusText(), dialogs_->Cancellations(),
                             host_.Connection().get(), session_.show.table);
    // The bar is repainted only so often: its last value may lag behind a finished export.
    if (summary_.outcome == "made" && lastProgress_ &&
        lastProgress_->first < lastProgress_->second) {
      events_.Progress(lastProgress_->second, lastProgress_->second);
    }
    LogExport(session_, summary_.outcome,
              summary_.path.value_or(summary_.unfilledCopy.value_or("")), watch_.Seconds());
  }

  Session session_;
  bool viewer_;
  QtSession qt_;
  PluginHost host_;
  frame::ScriptEvents events_;
  std::shared_ptr<frame::ScriptedDialogs> dialogs_;
  FactoryRegistration dialogsRegistration_;
  std::shared_ptr<Object> plugin_;
  std::shared_ptr<frame::WindowDriver> window_;
  ExportWatch watch_;
  frame::ExportSummary summary_;
  std::optional<std::pair<int32_t, int32_t>> lastProgress_;
};

// Runs a script against the window; events to `eventStream`, refusals to `warnings`.
int RunScript(const Session& session, std::istream& script, std::ostream& eventStream,
              std::ostream& warnings) {
  ScriptedHost host(session, eventStream);
  try {
    host.Run(script, warnings);
  } catch (const frame::ScriptError& error) {
    host.Done();
    std::cerr << "tallyhost run: " << error.what() << "\n";
    return kExitUsage;
  }
  host.Done();
  return ExitCodeOf(host.Summary().outcome);
}

int Show(const std::vector<std::string>& args) {
  try {
    Options options(args, kShowOptions);
    if (options.Has("help")) {
      std::cout << kShowHelp;
      return 0;
    }
    return ShowWindow(ParseSession(options));
  } catch (const UsageError& error) {
    return UsageFailure("show", error.what());
  }
}

int Run(const std::vector<std::string>& args) {
  Session session;
  std::string scriptPath;
  try {
    Options options(args, kRunOptions);
    if (options.Has("help")) {
      std::cout << kRunHelp;
      return 0;
    }
    session = ParseSession(options);
    scriptPath = options.Required("script");
  } catch (const UsageError& error) {
    return UsageFailure("run", error.what());
  }
  if (scriptPath == "-") return RunScript(session, std::cin, std::cout, std::cerr);
  errno = 0;
  std::ifstream script(scriptPath);
  const int reason = errno;
  std::error_code ec;
  if (!script || std::filesystem::is_directory(scriptPath, ec)) {
    const std::string why = std::filesystem::is_directory(scriptPath, ec)
                                ? std::strerror(EISDIR)
                                : std::strerror(reason != 0 ? reason : ENOENT);
    std::cerr << "tallyhost run: "
              << LauncherText(LauncherMessage::kCannotReadScript, {why, scriptPath}) << "\n";
    return kExitUsage;
  }
  return RunScript(session, script, std::cout, std::cerr);
}

// The sample folder through the `sample` command, as `tallyhost sample DIR` writes it.
// An existing folder gets this build's plug-ins where its copies are older, so a demo after
// a rebuild runs the code just built.
void RefreshPlugins(const std::filesystem::path& app) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path built = PluginLibraryFolder();
  for (const char* name : {"libTallymonth.so", "libTallysum.so"}) {
    const fs::path source = built / name;
    const fs::path target = app / "plugins" / name;
    if (!fs::exists(source, ec) || !fs::exists(target, ec)) continue;
    if (fs::last_write_time(source, ec) <= fs::last_write_time(target, ec)) continue;
    // Copied beside and renamed over: a process that has the old copy loaded keeps it intact.
    try {
      CopyFileAtomically(source, target);
    } catch (const Error& error) {
      std::cerr << "tallyhost demo: warning: cannot update " << target.string() << ": "
                << error.Description() << "\n";
    }
  }
}

void EnsureSampleFolder(const std::filesystem::path& app) {
  std::error_code ec;
  if (std::filesystem::exists(app / "host.db", ec) &&
      std::filesystem::is_directory(app / "plugins", ec)) {
    RefreshPlugins(app);
    return;
  }
  for (const auto& command : Commands()) {
    if (command.name == "sample") {
      if (int code = command.run({app.string()}); code != 0) {
        throw Error(errc::kPathNotFound, "tallyhost sample " + app.string() + " failed");
      }
      return;
    }
  }
  throw Error(errc::kPathNotFound, "this tallyhost has no sample command to write " + app.string());
}

// The first day of the latest month of the sample attendance (every sample table covers the
// same months).
Date LatestMonth(db::Connection& connection) {
  auto rows = connection.Execute("SELECT MAX(WkDate) AS Latest FROM " +
                                 db::TableRef(connection, "AttenResult"));
  if (rows.RecordCount() > 0) {
    // Servers give a date, SQLite its 'YYYY-MM-DD' text.
    const Variant& value = rows.Fields().Item("Latest").Value();
    const std::optional<Date> latest = value.GetType() == Variant::Type::Date
                                           ? std::optional<Date>(value.ToDate())
                                           : ParseDate(value.ToText());
    if (latest) {
      return MakeDate(Year(*latest), Month(*latest), 1);
    }
  }
  return MakeDate(Year(Today()), Month(Today()), 1);
}

// The first department of the tree (a key with two dots), or empty.
std::string FirstDepartment(const frame::WindowState& state) {
  for (const auto& node : state.tree) {
    if (std::count(node.key.begin(), node.key.end(), '.') == 2) return node.key;
  }
  return {};
}

int Demo(const std::vector<std::string>& args) {
  Session session;
  try {
    Options options(args, kDemoOptions);
    if (options.Has("help")) {
      std::cout << kDemoHelp;
      return 0;
    }
    const bool summary = options.Has("summary");
    session.host.app = std::filesystem::absolute(options.Value("app").value_or("app"));
    session.progId = summary ? "Tallysum.KQ" : "Tallymonth.KQ";
    session.show.user = "admin";
    session.show.title = options.Value("title").value_or(summary ? "考勤匯總報表" : "考勤月報表");
    session.show.table = options.Value("table").value_or(summary ? "AttenSum" : "AttenResult");
    SetLanguage(session, res::UiLanguage());
  } catch (const UsageError& error) {
    return UsageFailure("demo", error.what());
  }

  EnsureSampleFolder(*session.host.app);
  {
    auto connection = OpenHostDatabase(ConnectionSpec(session.host));
    session.show.date = LatestMonth(*connection);
    // Which database the demo reads, so a run on the wrong one shows at once.
    frame::ScriptEvents(std::cout).Database(ConnectionSpec(session.host),
                                            connection->Dialect().Name());
  }
  if (QtSession::HasDisplay()) return ShowWindow(session);

  // Without a display: a scripted export of the first department of the tree.
  std::ostringstream eventLog;
  ScriptedHost host(session, eventLog);
  const std::string department = FirstDepartment(host.Window().State());
  if (department.empty()) {
    std::cerr << "tallyhost demo: " << LauncherText(LauncherMessage::kNoDepartment) << "\n";
    return kExitFailed;
  }
  std::istringstream script("node " + department + "\nconfirm\n");
  std::ostringstream warnings;
  host.Run(script, warnings, /*closeAtEnd=*/false);  // the state is read below

  const auto state = host.Window().State();
  std::string departmentName;
  for (const auto& node : state.tree) {
    if (node.key == department) departmentName = node.text;
  }
  std::cout << "department: " << departmentName << " (" << state.items.size() << " employees), ";
  if (state.begin && state.end) {
    std::cout << "period " << FormatIsoDate(*state.begin) << " to " << FormatIsoDate(*state.end)
              << "\n";
  } else {
    std::cout << "month " << state.yearText << "-" << state.monthText << "\n";
  }
  std::cout << "status: " << host.Window().StatusText() << "\n";
  const frame::ExportSummary& summary = host.Summary();
  if (summary.outcome != "made") {
    std::cerr << "tallyhost demo: "
              << LauncherText(LauncherMessage::kNoReportMade, {summary.outcome}) << "\n"
              << eventLog.str() << warnings.str();
    return std::max(ExitCodeOf(summary.outcome), kExitFailed);
  }
  for (const auto& employee : summary.leftOut) {
    std::cout << "left out (no attendance rows in the period): " << employee.id << " "
              << employee.name << "\n";
  }
  std::cout << "output: " << summary.path.value_or("") << "\n";
  return kExitOk;
}

const bool kRegistered = [] {
  RegisterCommand({"show", "show a plug-in's selection window as the host does", Show});
  RegisterCommand({"run", "drive a plug-in's selection window from a script (no display)", Run});
  RegisterCommand({"demo", "run the monthly plug-in on the sample application folder", Demo});
  return true;
}();

}  // namespace

}  // namespace tally::host
