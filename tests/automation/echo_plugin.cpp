// A small plug-in library for the registry tests: it serves "TallyTest.Echo" and registers
// itself the way the report plug-ins do.
#include <strings.h>

#include <memory>
#include <string>

#include "automation/error.h"
#include "automation/object.h"
#include "automation/registry.h"

namespace {

class Echo : public tally::Object {
 public:
  tally::Variant Invoke(std::string_view member, std::vector<tally::Variant>& args) override {
    if (member == "Echo" && !args.empty()) return args[0];
    if (member == "Double" && !args.empty()) {
      args[0] = tally::Variant(args[0].ToDouble() * 2);  // written back by reference
      return {};
    }
    return Object::Invoke(member, args);
  }
};

const std::vector<std::string> kProgIds = {"TallyTest.Echo"};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TallyCreateObject(const char* progId,
                                                              std::shared_ptr<tally::Object>* out) {
  if (::strcasecmp(progId, "TallyTest.Echo") == 0) {
    *out = std::make_shared<Echo>();
  }
}

__attribute__((visibility("default"))) int DllRegisterServer() {
  try {
    tally::RegisterLibrary(kProgIds,
                           tally::LibraryPathOf(reinterpret_cast<const void*>(&TallyCreateObject)));
    return 0;
  } catch (const tally::Error&) {
    return 1;
  }
}

__attribute__((visibility("default"))) int DllUnregisterServer() {
  try {
    tally::UnregisterLibrary(kProgIds);
    return 0;
  } catch (const tally::Error&) {
    return 1;
  }
}
}
