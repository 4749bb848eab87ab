/*
 * Gives each frame test its own database, log and dialogs, and registers the first two as the test
 * host before the test body runs. Tests then create modules, open a KQ through Show, and read or
 * preset settings in the log's ini map. Teardown destroys the modules before the host is
 * unregistered.
 */
#pragma once
// The fixture of the frame's tests: a test host, a plug-in module and its KQ.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "automation/calendar.h"
#include "frame/kq.h"
#include "frame/tallysheet_window.h"
#include "resources/message_table.h"
#include "tests/frame/test_host.h"

namespace tally::testing {

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_shared<TestDatabase>();
    log = std::make_shared<HostLog>();
    dialogs = std::make_shared<RecordingDialogs>();
    RegisterTestHost(database, log);
  }
  // The order matters: modules go first, while the host they were created under is still
  // registered.
  void TearDown() override {
    modules.clear();
    UnregisterTestHost();
  }

  // The reference stays valid when more modules are added, because the vector holds pointers and
  // the modules themselves do not move. It ends when TearDown clears the list.
  frame::PluginModule& NewModule(frame::DeliverableKind kind = frame::DeliverableKind::Monthly,
                                 int16_t language = res::kTraditional) {
    auto module = std::make_unique<frame::PluginModule>(TestDeliverable(kind));
    auto& context = module->Context();
    context.Messages = kind == frame::DeliverableKind::Monthly ? &res::MonthlyMessages(language)
                                                               : &res::SummaryMessages(language);
    // Ini and SetIni spell out paths below this folder, so the three must change together.
    context.AppFolder = "/app";
    context.UserDialogs = dialogs;
    modules.push_back(std::move(module));
    return *modules.back();
  }

  // ShowA with the usual arguments.
  static void Show(frame::KQ& kq, const std::string& table, std::optional<Date> date,
                   const std::string& user = "admin", const std::string& title = "考勤月報表",
                   int16_t language = 0) {
    // ShowA gets local copies of these texts, so the caller's strings stay as they were.
    std::string u = user;
    std::string t = title;
    std::string caption = "caption";
    kq.ShowA(u, t, table, caption, date, language);
  }

  static Date D(int y, int m, int d) { return MakeDate(y, m, d); }
  static std::string Iso(Date date) { return FormatIsoDate(date); }

  // An absent key returns a marker, which lets a test tell it from a key stored with an empty
  // value.
  std::string Ini(const std::string& section, const std::string& key) const {
    auto it = log->ini.find({"/app/system/public.sys", section, key});
    return it == log->ini.end() ? std::string("<missing>") : it->second;
  }
  void SetIni(const std::string& section, const std::string& key, const std::string& value) {
    log->ini[{"/app/system/public.sys", section, key}] = value;
  }

  std::shared_ptr<TestDatabase> database;
  std::shared_ptr<HostLog> log;
  std::shared_ptr<RecordingDialogs> dialogs;
  std::vector<std::unique_ptr<frame::PluginModule>> modules;
};

}  // namespace tally::testing
