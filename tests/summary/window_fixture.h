#pragma once
// The summary window on the sample database with the host's real components: a plug-in module
// of Tallysum, an application folder per test, dialogs that record and answer from queues.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/calendar.h"
#include "database/connection.h"
#include "frame/kq.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "summary/plugin/summary_deliverable.h"
#include "summary/plugin/summary_form.h"
#include "tests/common/scratch_folder.h"
#include "tests/summary/summary_support.h"

namespace tally::testing {

class SummaryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(app.Path() / "plugins");
    std::filesystem::create_directories(app.Path() / "Model");
    std::filesystem::create_directories(app.Path() / "system");
    dialogs = std::make_shared<RecordingDialogs>();
    UseConnection(OpenSample());
  }
  void TearDown() override {
    if (module && module->ExistingWindow() && module->ExistingWindow()->IsLoaded()) {
      module->ExistingWindow()->Close();
    }
    module.reset();
  }

  void UseConnection(std::shared_ptr<db::Connection> db) {
    connection = std::move(db);
    hostkit::RegisterHostComponents(connection);
  }

  // ShowA on a fresh module (or the current one), as the host calls it.
  summary::SummaryForm& Open(const std::string& title = "考勤匯總報表",
                             const std::string& table = "AttenSum",
                             Date date = MakeDate(2024, 3, 15), const std::string& user = "admin") {
    if (!module) {
      module = std::make_unique<frame::PluginModule>(summary::SummaryDeliverable());
      auto& context = module->Context();
      context.Messages = &res::SummaryMessages(res::kTraditional);
      context.AppFolder = app.Path();
      context.UserDialogs = dialogs;
    }
    frame::KQ kq(*module);
    std::string u = user, t = title, caption = "caption";
    kq.ShowA(u, t, table, caption, date, 0);
    return dynamic_cast<summary::SummaryForm&>(*module->Window());
  }

  std::string Msg(int16_t number) const {
    return res::SummaryMessages(res::kTraditional).Text(number);
  }
  std::filesystem::path Settings() const { return app.Path() / "system" / "public.sys"; }
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(app.Path() / folder, ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  int Count(const std::string& sql) {
    return connection->Execute(sql).Fields().Item(size_t{0}).Value().ToInt32();
  }

  ScratchFolder app;
  std::shared_ptr<db::Connection> connection;
  std::shared_ptr<RecordingDialogs> dialogs;
  std::unique_ptr<frame::PluginModule> module;
};

}  // namespace tally::testing
