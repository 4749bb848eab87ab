#include "automation/object.h"

#include <cstdio>

#include "automation/error.h"

namespace tally {

namespace {

constexpr const char* kNotSupportedText = "Object doesn't support this property or method: ";

}  // namespace

Variant Object::Invoke(std::string_view member, std::vector<Variant>& /*args*/) {
  throw Error(errc::kNotSupported, kNotSupportedText + std::string(member));
}

Variant Object::InvokeById(int32_t dispatchId, std::vector<Variant>& /*args*/) {
  char id[32];
  std::snprintf(id, sizeof id, "dispatch id 0x%08X", static_cast<unsigned>(dispatchId));
  throw Error(errc::kNotSupported, kNotSupportedText + std::string(id));
}

}  // namespace tally
