// tallyhost sample: writes the sample application folder and registers its plug-ins.

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "automation/error.h"
#include "database/connection.h"
#include "database/connection_text.h"
#include "host/cli_text.h"
#include "host/command.h"
#include "host/host_database.h"
#include "host/install_layout.h"
#include "host/options.h"
#include "samples/sample_application.h"
#include "samples/sample_database.h"
#include "samples/server_copy.h"

namespace tally::host {
namespace {

namespace fs = std::filesystem;

const char* const kSampleHelp =
    "Usage: tallyhost sample DIR [--employees N] [--seed S] [--no-register] [--db odbc:CONN]\n\n"
    "Writes the sample application folder DIR:\n"
    "  DIR/plugins/           libTallymonth.so and libTallysum.so, from this build\n"
    "  DIR/Model/             the sample report templates\n"
    "  DIR/system/public.sys  the plug-ins' settings (kept when it exists)\n"
    "  DIR/host.db            the sample host database (replaced)\n"
    "and registers the plug-ins (Tallymonth.KQ, Tallysum.KQ) in the component registry\n"
    "($TALLY_REGISTRY, else ~/.config/tally/components.reg).\n\n"
    "  --employees N   staff in the sample database, 1 to 100000 (default 120); one leaver\n"
    "                  per twelve comes on top\n"
    "  --seed S        seed of the generated data (default 20240126); the same seed and size\n"
    "                  always give the same data\n"
    "  --no-register   copy the plug-ins without registering them\n"
    "  --db odbc:CONN  also put the sample tables and data into this empty PostgreSQL or\n"
    "                  MariaDB database and make DIR use it: the connection text goes into\n"
    "                  DIR/system/host.connection, which show, run and demo read when no\n"
    "                  --db is given (DIR/host.db stays as the same data in SQLite). DIR is\n"
    "                  written only once the server holds the sample: a failure leaves DIR\n"
    "                  as it was and the server without the sample's tables\n\n"
    "Sample users: admin (everything), manager (台北廠 and 桃園廠), clerk (桃園廠/品管部 and\n"
    "台中廠/生產部), guest (nothing).\n";

int Usage(const std::string& message) {
  return UsageFailure("sample", message);
}

// A private folder under the system's temporary folder, removed with everything in it.
class StagingFolder {
 public:
  StagingFolder() {
    std::string pattern = (fs::temp_directory_path() / "tally-sample.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw Error(errc::kPathNotFound,
                  "cannot make a temporary folder under " + fs::temp_directory_path().string());
    }
    path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

template <class T>
bool ParseNumber(const std::string& text, T& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int Sample(const std::vector<std::string>& args) {
  std::optional<Options> options;
  try {
    options.emplace(args, OptionSpec{{"employees", "seed", "db"}, {"no-register"}});
  } catch (const UsageError& e) {
    return Usage(e.what());
  }
  if (options->Has("help")) {
    std::cout << kSampleHelp;
    return 0;
  }
  if (options->Positional().size() != 1) return Usage("name one folder DIR");

  samples::SampleOptions sample;
  if (auto n = options->Value("employees")) {
    if (!ParseNumber(*n, sample.employees) || sample.employees < 1 || sample.employees > 100000) {
      return Usage("--employees takes a whole number from 1 to 100000, not \"" + *n + "\"");
    }
  }
  if (auto s = options->Value("seed")) {
    if (!ParseNumber(*s, sample.seed)) {
      return Usage("--seed takes a whole number, not \"" + *s + "\"");
    }
  }
  samples::ApplicationSources sources;
  sources.pluginDir = PluginLibraryFolder();
  sources.templatesDir = SampleTemplatesFolder();
  sources.registerPlugins = !options->Has("no-register");

  fs::path dir = fs::absolute(options->Positional().front()).lexically_normal();
  // With a server, the folder is written only once the server holds the sample: a failure
  // leaves the folder as it was (or none), so nothing points at a half-made database.
  std::optional<samples::ServerCopyCounts> copied;
  std::string dialect;
  if (auto server = options->Value("db")) {
    try {
      const auto connection = db::OpenConnection(*server, /*readOnly=*/false);
      dialect = connection->Dialect().Name();
      StagingFolder staging;
      samples::WriteSampleDatabase(staging.Path() / "host.db", sample);
      std::cout << "copying the sample into " << db::MaskedConnectionText(*server) << "\n";
      copied = samples::CopySampleToServer(staging.Path() / "host.db", *connection);
    } catch (const Error& error) {
      std::cerr << "tallyhost sample: " << ErrorText(error) << "\n"
                << "tallyhost sample: nothing was written to " << dir.string() << "\n";
      return 1;
    }
  }
  samples::ApplicationReport report = samples::WriteSampleApplication(dir, sample, sources);
  std::cout << "sample application folder " << dir.string() << "\n"
            << "  host.db: " << report.database.employees << " employees, "
            << report.database.leavers << " leavers, " << report.database.attendanceRows
            << " attendance rows, " << report.database.summaryRows << " monthly summaries\n"
            << "  plugins: " << report.plugins.size() << ", templates: " << report.templates.size()
            << "\n";
  if (auto server = options->Value("db")) {
    WriteConnectionSetting(dir, *server);
    std::cout << "  " << dialect << ": " << copied->tables << " tables, " << copied->rows
              << " rows; " << ConnectionSettingFile(dir).string() << " names it\n";
  } else {
    // A folder written again without a server reads its new host.db, not an older server.
    std::error_code ignored;
    if (fs::remove(ConnectionSettingFile(dir), ignored)) {
      std::cout << "  removed " << ConnectionSettingFile(dir).string() << ": DIR uses host.db\n";
    }
  }
  for (const std::string& progId : report.registered) {
    std::cout << "  registered " << progId << "\n";
  }
  for (const std::string& warning : report.warnings) {
    std::cerr << "tallyhost sample: warning: " << warning << "\n";
  }
  return 0;
}

const bool registered =
    RegisterCommand({"sample",
                     "write the sample application folder (plug-ins, templates, "
                     "settings, host database)",
                     Sample});

}  // namespace
}  // namespace tally::host
