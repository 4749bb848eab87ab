// The entry points of libTallysum.so: object creation and self-registration.

#include <memory>

#include "frame/plugin_exports.h"
#include "summary/plugin/summary_deliverable.h"

extern "C" {

__attribute__((visibility("default"))) void TallyCreateObject(const char* progId,
                                                              std::shared_ptr<tally::Object>* out) {
  tally::frame::CreatePluginObject(progId, tally::summary::kProgId, &tally::summary::Module, out);
}

__attribute__((visibility("default"))) int DllRegisterServer() {
  return tally::frame::RegisterPlugin(tally::summary::kProgId,
                                      reinterpret_cast<const void*>(&DllRegisterServer));
}

__attribute__((visibility("default"))) int DllUnregisterServer() {
  return tally::frame::UnregisterPlugin(tally::summary::kProgId);
}

}  // extern "C"
