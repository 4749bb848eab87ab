#include "frame/plugin_module.h"

#include <exception>
#include <utility>

#include "automation/registry.h"
#include "frame/tallysheet_window.h"
#include "frame/window_layout.h"
#include "resources/message_table.h"

namespace tally::frame {

std::filesystem::path AppFolderOfLibrary(const void* address) {
  return LibraryPathOf(address).parent_path().parent_path();
}

PluginModule::PluginModule(Deliverable deliverable) : deliverable_(std::move(deliverable)) {
  context_.Kind = deliverable_.kind;
  if (deliverable_.messages) context_.Messages = &deliverable_.messages(res::UiLanguage());
  try {
    // This code is linked into each plug-in library, so the address lies in that library.
    context_.AppFolder = AppFolderOfLibrary(reinterpret_cast<const void*>(&MonthlyLeaversRule));
  } catch (const std::exception&) {
    context_.AppFolder = std::filesystem::current_path();
  }
}

PluginModule::~PluginModule() = default;

std::shared_ptr<frmTallysheet> PluginModule::Window() {
  if (!window_) {
    if (deliverable_.makeWindow) {
      window_ = deliverable_.makeWindow(*this);
    }
    if (!window_) {
      window_ = std::make_shared<frmTallysheet>(
          *this, deliverable_.kind == DeliverableKind::Summary ? SummaryLayout() : MonthlyLayout());
    }
  }
  return window_;
}

}  // namespace tally::frame
