#pragma once
// The plug-in entry: class KQ with its one method ShowA, and the module-level state of a
// deliverable (context, period settings, the single selection window).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"
#include "automation/variant.h"
#include "frame/period.h"
#include "frame/plugin_context.h"
#include "frame/window_driver.h"
#include "resources/message_table.h"

namespace tally::frame {

class frmTallysheet;
class PluginModule;

// What differs between the deliverables; each plug-in library supplies one.
struct Deliverable {
  DeliverableKind kind = DeliverableKind::Monthly;
  std::string progId;       // "Tallymonth.KQ", "Tallysum.KQ"
  std::string resourceKey;  // LoadControlInfo's key: "Tallymonth", "Tallysum"
  // The deliverable's own message table in a language version.
  const res::MessageTable& (*messages)(int16_t language) = nullptr;
  // Leavers' table rule on the lowered varTable.
  bool (*isLeaversTable)(std::string_view loweredTable) = nullptr;
  // Makes the deliverable's window (once per module); it installs its confirm handler.
  std::function<std::shared_ptr<frmTallysheet>(PluginModule&)> makeWindow;
};

bool MonthlyLeaversRule(std::string_view loweredTable);  // the whole text is "dimattenresult"
bool SummaryLeaversRule(std::string_view loweredTable);  // it begins with "dim"

// Module-level state of one deliverable library. Each plug-in holds exactly one, e.g.
//   PluginModule& Module() { static PluginModule module(MonthlyDeliverable()); return module; }
class PluginModule {
 public:
  explicit PluginModule(Deliverable deliverable);
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const Deliverable& GetDeliverable() const { return deliverable_; }
  PluginContext& Context() { return context_; }
  PeriodSettings& Period() { return period_; }
  // The single window of the deliverable, made on first use.
  std::shared_ptr<frmTallysheet> Window();
  // The window when it has been made, else null.
  std::shared_ptr<frmTallysheet> ExistingWindow() const { return window_; }

 private:
  Deliverable deliverable_;
  PluginContext context_;
  PeriodSettings period_;
  std::shared_ptr<frmTallysheet> window_;
};

// The application folder of the library that holds `address` (APP for APP/plugins/libX.so).
std::filesystem::path AppFolderOfLibrary(const void* address);

class KQ : public Object, public WindowSource {
 public:
  static constexpr int32_t kShowADispatchId = 0x60030000;

  explicit KQ(PluginModule& module) : module_(module) {}

  // Records the host's values, takes the connection and shows the window. The by-reference
  // parameters are never written back. An omitted or zero varSysDate gives the first day of
  // the current month. Failures go back to the caller.
  void ShowA(std::string& VarUser, std::string& VarTitle, std::string varTable,
             std::string& VarCaption, const std::optional<Date>& varSysDate = std::nullopt,
             int16_t vLanType = 0);

  // Late-bound: "ShowA" (any letter case) or dispatch identifier 0x60030000, with four to
  // six positional arguments (an Empty fifth or sixth counts as omitted).
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;
  Variant InvokeById(int32_t dispatchId, std::vector<Variant>& args) override;

  // WindowSource: the deliverable's window, for a host that drives it.
  std::shared_ptr<WindowDriver> SelectionWindow() override;

  PluginModule& Module() { return module_; }

 private:
  // The context from the host's values: user, title, table, dates, language, connection.
  void RecordContext(const std::string& user, const std::string& title, const std::string& table,
                     const std::optional<Date>& sysDate, int16_t languageType);
  void ChooseDialogs();

  PluginModule& module_;
};

}  // namespace tally::frame
