/*
 * Turns exceptions from object creation and registration into an empty pointer or the return code
 * 1, so callers of the C interface need only test results.
 */
#include "frame/plugin_exports.h"

#include <string>

#include "automation/ascii_case.h"
#include "automation/registry.h"

namespace tally::frame {

void CreatePluginObject(const char* requested, std::string_view progId, PluginModule& (*module)(),
                        std::shared_ptr<Object>* out) {
  // A null or foreign name leaves *out untouched, so the caller has to pass it in empty.
  if (requested == nullptr || out == nullptr || !SameLetters(requested, progId)) return;
  try {
    *out = std::make_shared<KQ>(module());
  } catch (...) {
    out->reset();
  }
}

int RegisterPlugin(std::string_view progId, const void* addressInLibrary) {
  try {
    RegisterLibrary({std::string(progId)}, LibraryPathOf(addressInLibrary));
    return 0;
  } catch (...) {
    return 1;
  }
}

int UnregisterPlugin(std::string_view progId) {
  try {
    UnregisterLibrary({std::string(progId)});
    return 0;
  } catch (...) {
    return 1;
  }
}

}  // namespace tally::frame
