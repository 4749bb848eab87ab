#include "summary/replace_res.h"

#include "automation/registry.h"
#include "frame/qt_dialogs.h"
#include "hostkit/components.h"

namespace tally::summary {

std::string ReplaceRes(const frame::PluginContext& context, const std::string& text,
                       const std::vector<std::string>& values) {
  std::shared_ptr<hostkit::cls_Language> language = context.Language;
  if (!language) language = CreateObjectAs<hostkit::cls_Language>(hostkit::kLanguageProgId);
  return language->ReplaceRes(text, static_cast<int32_t>(values.size()), values);
}

frame::Dialogs& DialogsOf(const frame::PluginContext& context) {
  if (context.UserDialogs) return *context.UserDialogs;
  static frame::DefaultAnswerDialogs defaults;
  return defaults;
}

}  // namespace tally::summary
