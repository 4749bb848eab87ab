// A stand-in plug-in library: registers itself and serves one ProgID, so the sample folder's
// copy and self-registration can be checked without the real plug-ins.
#include <memory>

#include "automation/object.h"
#include "automation/registry.h"

namespace {

class FakeKQ : public tally::Object {
 public:
  tally::Variant Invoke(std::string_view member, std::vector<tally::Variant>& args) override {
    if (member == "Where") {
      return tally::Variant(tally::LibraryPathOf(reinterpret_cast<const void*>(&Marker)).string());
    }
    return Object::Invoke(member, args);
  }
  static void Marker() {}
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void TallyCreateObject(const char* progId,
                                                              std::shared_ptr<tally::Object>* out) {
  if (std::string_view(progId) == "Tallymonth.KQ") *out = std::make_shared<FakeKQ>();
}

__attribute__((visibility("default"))) int DllRegisterServer() {
  tally::RegisterLibrary({"Tallymonth.KQ"},
                         tally::LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)));
  return 0;
}

__attribute__((visibility("default"))) int DllUnregisterServer() {
  tally::UnregisterLibrary({"Tallymonth.KQ"});
  return 0;
}
}
