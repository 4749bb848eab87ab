#pragma once
// The module-level state of a deliverable library: context, period settings, the single
// selection window.

#include <filesystem>
#include <memory>

#include "frame/deliverable.h"
#include "frame/period.h"
#include "frame/plugin_context.h"

namespace tally::frame {

class frmTallysheet;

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

}  // namespace tally::frame
