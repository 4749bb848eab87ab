/*
 * Resolves message numbers through whichever table the context points at, turning an unset table
 * into a catchable Error instead of a null dereference.
 */
#include "frame/messages.h"

#include "automation/error.h"

namespace tally::frame {

const res::MessageTable& MessageTableOf(const PluginContext& context) {
  if (!context.Messages) {
    throw Error(errc::kSubscriptOutOfRange, "No message table is loaded for this plug-in");
  }
  return *context.Messages;
}

const std::string& Message(const PluginContext& context, int16_t number) {
  return MessageTableOf(context).Text(number);
}

}  // namespace tally::frame
