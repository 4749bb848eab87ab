// Takes a picture of a plug-in's selection window, acting as the host: the plug-in library
// is loaded by ProgID from APP/plugins, the host components run over APP/host.db (the
// sample database, written when missing), ShowA opens the window, a few clicks fill it,
// and the window is grabbed into a PNG file. Used by docs/make_screenshots.sh under Xvfb.

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "automation/error.h"
#include "automation/registry.h"
#include "database/connection.h"
#include "frame/plugin_context.h"
#include "frame/window_driver.h"
#include "hostkit/components.h"
#include "samples/sample_database.h"

namespace {

namespace fs = std::filesystem;
using namespace tally;

constexpr const char* kUsage =
    "usage: tally_window_screenshot --plugin LIB --progid PROGID --app DIR --out FILE.png\n"
    "         [--user U] [--title T] [--table TBL] [--date YYYY-MM-DD] [--lang N]\n"
    "         [--node KEY]... [--select \"I I ...\"] [--wagetype TEXT] [--empid TEXT]\n"
    "         [--templates DIR --export-shot FILE.png] [--msgbox-shot FILE.png]\n"
    "Copies LIB into DIR/plugins, writes the sample database DIR/host.db when it is missing,\n"
    "opens the plug-in's window as the host does, clicks the nodes in order, selects the\n"
    "list items, and saves a picture of the window. --export-shot then confirms (templates\n"
    "from DIR into DIR/Model) and takes the window a third of the way through the export;\n"
    "--msgbox-shot takes a message box with the status text as the plug-in shows one.\n";

// Nobody answers boxes while a picture is taken: defaults, and the text on standard error.
class QuietDialogs : public frame::DialogsObject {
 public:
  frame::Answer MessageBox(const std::string& text, frame::Buttons buttons,
                           const std::string& title, frame::Icon) override {
    std::cerr << "message box: " << title << ": " << text << '\n';
    return buttons == frame::Buttons::YesNo ? frame::Answer::Yes : frame::Answer::Ok;
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string&,
                                      const std::string& defaultText) override {
    std::cerr << "input box: " << prompt << '\n';
    return defaultText;
  }
};

struct Options {
  fs::path plugin, app, out;
  std::string progId, user = "admin", title = "考勤月報表", table = "AttenResult";
  std::string date = "2024-02-01", wageType, empId;
  fs::path templates, exportShot, msgboxShot;
  int16_t language = 1028;
  std::vector<std::string> nodes;
  std::vector<int32_t> selection;
};

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + flag);
    const std::string value = argv[++i];
    if (flag == "--plugin")
      options.plugin = value;
    else if (flag == "--progid")
      options.progId = value;
    else if (flag == "--app")
      options.app = value;
    else if (flag == "--out")
      options.out = value;
    else if (flag == "--user")
      options.user = value;
    else if (flag == "--title")
      options.title = value;
    else if (flag == "--table")
      options.table = value;
    else if (flag == "--date")
      options.date = value;
    else if (flag == "--lang")
      options.language = static_cast<int16_t>(std::stoi(value));
    else if (flag == "--node")
      options.nodes.push_back(value);
    else if (flag == "--wagetype")
      options.wageType = value;
    else if (flag == "--empid")
      options.empId = value;
    else if (flag == "--templates")
      options.templates = value;
    else if (flag == "--export-shot")
      options.exportShot = value;
    else if (flag == "--msgbox-shot")
      options.msgboxShot = value;
    else if (flag == "--select") {
      std::istringstream in(value);
      for (int32_t index; in >> index;) options.selection.push_back(index);
    } else {
      throw std::runtime_error("unknown option " + flag);
    }
  }
  if (options.plugin.empty() || options.progId.empty() || options.app.empty() ||
      options.out.empty()) {
    throw std::runtime_error("--plugin, --progid, --app and --out are needed");
  }
  return options;
}

int Run(const Options& options, int argc, char** argv) {
  fs::create_directories(options.app / "plugins");
  fs::create_directories(options.app / "system");
  const fs::path library = options.app / "plugins" / options.plugin.filename();
  fs::copy_file(options.plugin, library, fs::copy_options::overwrite_existing);
  const fs::path database = options.app / "host.db";
  if (!fs::exists(database)) samples::WriteSampleDatabase(database);
  if (!options.templates.empty()) {
    fs::create_directories(options.app / "Model");
    for (const auto& entry : fs::directory_iterator(options.templates)) {
      const std::string name = entry.path().filename().string();
      if (name.find("月報表") == std::string::npos) continue;  // the traditional monthly ones
      fs::copy_file(entry.path(), options.app / "Model" / name,
                    fs::copy_options::overwrite_existing);
    }
  }

  // A registry of our own, so the user's is left alone.
  const std::string registry = (options.app / "components.reg").string();
  ::setenv("TALLY_REGISTRY", registry.c_str(), 1);
  RegisterLibrary({options.progId}, fs::absolute(library));

  // Qt reads options of its own (-plugin among them): it gets the program name only.
  int qtArgc = 1;
  char* qtArgv[] = {argv[0], nullptr};
  (void)argc;
  QApplication app(qtArgc, qtArgv);
  auto connection = db::OpenConnection("sqlite:" + database.string());
  hostkit::RegisterHostComponents(connection);
  auto dialogs = std::make_shared<QuietDialogs>();
  RegisterFactory(frame::kDialogsProgId, [dialogs] { return dialogs; });

  auto plugin = CreateObject(options.progId);
  const auto date = ParseDate(options.date);
  if (!date) throw std::runtime_error("not a date: " + options.date);
  std::vector<Variant> args{Variant(options.user),  Variant(options.title),
                            Variant(options.table), Variant(""),
                            Variant(*date),         Variant(options.language)};
  plugin->Invoke("ShowA", args);
  auto source = std::dynamic_pointer_cast<frame::WindowSource>(plugin);
  if (!source) throw std::runtime_error(options.progId + " offers no selection window");
  auto window = source->SelectionWindow();
  if (!options.wageType.empty()) window->ChooseEntry("CmbWageType", options.wageType);
  for (const auto& node : options.nodes) window->ClickNode(node);
  if (!options.empId.empty()) {
    window->TypeInto("TxtEmpID", options.empId);
    window->PressEnter("TxtEmpID");
  }
  if (!options.selection.empty()) window->SelectItems(options.selection);

  QWidget* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "frmTallysheet" && widget->isVisible()) shown = widget;
  }
  if (!shown) throw std::runtime_error("the plug-in showed no window");
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  if (!shown->grab().save(QString::fromStdString(options.out.string()), "PNG")) {
    throw std::runtime_error("cannot write " + options.out.string());
  }
  std::cout << options.out.string() << ": " << window->StatusText() << '\n';

  if (!options.exportShot.empty()) {
    // The window as the user sees it while the report is built.
    bool taken = false;
    window->SetProgressListener([&](int32_t value, int32_t max) {
      if (taken || value * 3 < max) return;
      taken = shown->grab().save(QString::fromStdString(options.exportShot.string()), "PNG");
      std::cout << options.exportShot.string() << ": " << window->StatusText() << " (" << value
                << "/" << max << ")\n";
    });
    window->Confirm();
    window->SetProgressListener({});
    if (!taken) throw std::runtime_error("no picture during the export");
  }
  if (!options.msgboxShot.empty()) {
    QMessageBox box(QMessageBox::Information, QString::fromUtf8("提示信息"),
                    QString::fromStdString(window->StatusText()),
                    QMessageBox::Ok | QMessageBox::Cancel, shown);
    box.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!box.grab().save(QString::fromStdString(options.msgboxShot.string()), "PNG")) {
      throw std::runtime_error("cannot write " + options.msgboxShot.string());
    }
    std::cout << options.msgboxShot.string() << ": " << box.text().toStdString() << '\n';
  }
  window->Close();
  QApplication::processEvents();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(Parse(argc, argv), argc, argv);
  } catch (const tally::Error& error) {
    std::cerr << "tally_window_screenshot: " << error.Report(":") << '\n';
  } catch (const std::exception& error) {
    std::cerr << "tally_window_screenshot: " << error.what() << '\n' << kUsage;
  }
  return 1;
}
