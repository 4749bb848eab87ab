#pragma once
// Message lookup for the running deliverable, in the version in effect.

#include <cstdint>
#include <string>

#include "frame/plugin_context.h"
#include "resources/message_table.h"

namespace tally::frame {

// Numbers of the messages the frame shows: both plug-ins' tables hold them for the same use,
// but for the monthly report title, which only the monthly window needs.
namespace msg {
inline constexpr int16_t kNoticeTitle = 101;          // title of every message box
inline constexpr int16_t kMonthlyReportTitle = 1015;  // also the monthly settings section
inline constexpr int16_t kSelectedCount = 1016;
inline constexpr int16_t kListedCount = 1017;
}  // namespace msg

// The message's text; Error 9 naming the number when the table has none (or no table is set).
const std::string& Message(const PluginContext& context, int16_t number);

// Throws Error 9 when the context holds no table yet.
const res::MessageTable& MessageTableOf(const PluginContext& context);

}  // namespace tally::frame
