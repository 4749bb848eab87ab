// The entry points of libTallysum.so: object creation and self-registration.

#include <memory>
#include <string>

#include "automation/registry.h"
#include "summary/plugin.h"

extern "C" {

__attribute__((visibility("default"))) void TallyCreateObject(const char* progId,
                                                              std::shared_ptr<tally::Object>* out) {
  if (!out || !progId) return;
  if (std::string(progId) == tally::summary::kProgId) {
    *out = std::make_shared<tally::frame::KQ>(tally::summary::Module());
  }
}

__attribute__((visibility("default"))) int DllRegisterServer() {
  try {
    tally::RegisterLibrary({tally::summary::kProgId},
                           tally::LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
    return 0;
  } catch (...) {
    return 1;
  }
}

__attribute__((visibility("default"))) int DllUnregisterServer() {
  try {
    tally::UnregisterLibrary({tally::summary::kProgId});
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // extern "C"
