#include <memory>

#include "automation/registry.h"
#include "hostkit/component_classes.h"

namespace tally::hostkit {

void RegisterHostComponents(ConnectionPtr connection, int16_t languageType) {
  RegisterFactory(kDataBaseProgId, [connection] {
    return std::static_pointer_cast<Object>(std::make_shared<DataBaseComponent>(connection));
  });
  RegisterFactory(kClassModuleProgId, [] {
    return std::static_pointer_cast<Object>(std::make_shared<ClassModuleComponent>());
  });
  RegisterFactory(kAuthProgId, [languageType] {
    return std::static_pointer_cast<Object>(std::make_shared<AuthComponent>(languageType));
  });
  RegisterFactory(kLanguageProgId, [] {
    return std::static_pointer_cast<Object>(std::make_shared<LanguageComponent>());
  });
}

}  // namespace tally::hostkit
