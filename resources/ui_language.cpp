/*
 * Passes the question on to the automation layer's InterfaceLanguage.
 */
#include "automation/interface_language.h"
#include "resources/message_table.h"

namespace tally::res {

int16_t UiLanguage() {
  return InterfaceLanguage();
}

}  // namespace tally::res
