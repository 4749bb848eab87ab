#pragma once
// Message lookup for the running deliverable, in the version in effect.

#include <cstdint>
#include <string>

#include "frame/plugin_context.h"
#include "resources/message_table.h"

namespace tally::frame {

// The message's text; Error 9 naming the number when the table has none (or no table is set).
const std::string& Message(const PluginContext& context, int16_t number);

// Throws Error 9 when the context holds no table yet.
const res::MessageTable& MessageTableOf(const PluginContext& context);

}  // namespace tally::frame
