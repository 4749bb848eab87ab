/*
 * Looks up texts by number: Text throws for an unknown one, while Has lets a caller ask first.
 */
#include "resources/message_table.h"

#include <utility>

#include "automation/error.h"

namespace tally::res {

MessageTable::MessageTable(int16_t language, std::map<int16_t, std::string> texts)
    : language_(language), texts_(std::move(texts)) {}

// The result refers into the table, so it must not outlive it.
const std::string& MessageTable::Text(int16_t number) const {
  auto it = texts_.find(number);
  if (it == texts_.end()) {
    throw Error(errc::kSubscriptOutOfRange, "message " + std::to_string(number) +
                                                " is not in the message table (language " +
                                                std::to_string(language_) + ")");
  }
  return it->second;
}

bool MessageTable::Has(int16_t number) const {
  return texts_.count(number) != 0;
}

}  // namespace tally::res
