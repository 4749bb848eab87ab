#pragma once
// Placeholder filling through the host's language component.

#include <string>
#include <vector>

#include "frame/plugin_context.h"

namespace tally::summary {

// The line break of the summary's message boxes: a line feed followed by a carriage return.
inline constexpr const char* kBoxLineBreak = "\n\r";

// ReplaceRes(text, values.size(), values...) on the context's Language object, or on a new
// Localekit.cls_Language when the window has not made one yet.
std::string ReplaceRes(const frame::PluginContext& context, const std::string& text,
                       const std::vector<std::string>& values);

// The context's dialogs, or boxes that take their default answer when the host gave none.
frame::Dialogs& DialogsOf(const frame::PluginContext& context);

}  // namespace tally::summary
