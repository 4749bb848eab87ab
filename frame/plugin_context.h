#pragma once
// What a plug-in knows about its run: the host's call, the connection and the deliverable.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "automation/variant.h"
#include "database/connection.h"
#include "frame/dialogs.h"
#include "hostkit/components.h"
#include "resources/message_table.h"

namespace tally::frame {

enum class DeliverableKind { Monthly, Summary };

// Module-level state of one deliverable: overwritten field by field on every ShowA and kept
// until the library unloads (never reset when the window closes).
struct PluginContext {
  std::string UserName;
  std::string HostTitle;
  Date WorkingDate{};
  int16_t LanguageType = 0;
  std::string PersonTable;
  bool LeaversMode = false;
  std::string ResultTable;
  std::string DateDelimiter;  // set by the window's provider test
  std::shared_ptr<db::Connection> Connection;
  std::shared_ptr<hostkit::cls_Language> Language;  // set by the window's initialisation

  // Facts of the deliverable rather than of the host's call.
  DeliverableKind Kind = DeliverableKind::Monthly;
  // The message table in effect (the deliverable's own, in the user-interface language).
  const res::MessageTable* Messages = nullptr;
  // APP for a plug-in at APP/plugins/libX.so; the plug-in folder is APP/plugins.
  // Taken from the library's own path once; tests set it before the first ShowA.
  std::filesystem::path AppFolder;
  // Message and input boxes. Empty until the first ShowA, which takes the host's
  // (ProgID kDialogsProgId), else Qt dialogs when a QApplication runs, else default answers.
  std::shared_ptr<Dialogs> UserDialogs;

  std::filesystem::path PluginFolder() const { return AppFolder / "plugins"; }
  std::filesystem::path ModelFolder() const { return AppFolder / "Model"; }
  std::filesystem::path ExcelFolder() const { return AppFolder / "Excel"; }
  std::filesystem::path SettingsFile() const { return AppFolder / "system" / "public.sys"; }
};

// A host that answers its own message and input boxes (the launcher's scripted runs)
// registers a factory under this ProgID whose object is a DialogsObject.
inline constexpr const char* kDialogsProgId = "Tally.Dialogs";

class DialogsObject : public Object, public Dialogs {};

}  // namespace tally::frame
