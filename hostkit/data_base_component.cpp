#include "automation/error.h"
#include "hostkit/component_classes.h"

namespace tally::hostkit {

ConnectionPtr DataBaseComponent::ActiveCn() {
  if (!connection_) {
    throw Error(errc::kObjectRequired, "the host has no open database connection");
  }
  return connection_;
}

Variant DataBaseComponent::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (IsMember(member, "ActiveCn")) {
    CheckArgumentCount(member, args, 0, 0);
    return Variant(std::static_pointer_cast<Object>(ActiveCn()));
  }
  return Cls_DataBase::Invoke(member, args);
}

}  // namespace tally::hostkit
