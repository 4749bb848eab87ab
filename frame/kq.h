#pragma once
// The plug-in entry: class KQ with its one method ShowA.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"
#include "automation/variant.h"
#include "frame/plugin_module.h"
#include "frame/window_driver.h"

namespace tally::frame {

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
