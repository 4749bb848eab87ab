#include "frame/plugin_exports.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "automation/registry.h"

namespace tally::frame {

namespace {

bool SameProgId(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void CreatePluginObject(const char* requested, std::string_view progId, PluginModule& (*module)(),
                        std::shared_ptr<Object>* out) {
  if (requested == nullptr || out == nullptr || !SameProgId(requested, progId)) return;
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
