#pragma once
// Qt's own texts (the standard buttons OK, Cancel, Yes, No of message and input boxes) in the
// language of the plug-in's interface, from Qt's translations (qtbase_zh_TW, qtbase_zh_CN).

#include <cstdint>

namespace tally::frame {

// Installs the translation for 1028 (traditional) or 2052 (simplified) into the running
// QApplication, once per application; false when there is none or it cannot be loaded.
bool InstallQtTranslations(int16_t language);

}  // namespace tally::frame
