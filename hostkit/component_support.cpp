#include "automation/ascii_case.h"
#include "automation/error.h"
#include "hostkit/component_classes.h"

namespace tally::hostkit {

bool IsMember(std::string_view member, std::string_view name) {
  return SameLetters(member, name);
}

void CheckArgumentCount(std::string_view member, const std::vector<Variant>& args, size_t least,
                        size_t most) {
  if (args.size() < least || args.size() > most) {
    throw Error(errc::kWrongArgumentCount,
                "Wrong number of arguments or invalid property assignment: " + std::string(member) +
                    " takes " + std::to_string(least) +
                    (most != least ? " to " + std::to_string(most) : std::string()) + ", not " +
                    std::to_string(args.size()));
  }
}

db::Connection& Required(const ConnectionPtr& connection, std::string_view operation) {
  if (!connection) {
    throw Error(errc::kObjectRequired,
                "Object required: " + std::string(operation) + " needs an open connection");
  }
  return *connection;
}

}  // namespace tally::hostkit
