#pragma once
// What a signed-in user may see of the organisation: from UserInfo (administrators see all)
// and UserRight (a whole factory, or one department of a factory).

#include <set>
#include <string>
#include <utility>

#include "hostkit/components.h"

namespace tally::hostkit {

class UserRights {
 public:
  // User names are matched without regard to letter case; an unknown user sees nothing.
  static UserRights Load(db::Connection& connection, const std::string& userName);

  bool SeesEverything() const { return admin_; }
  bool SeesFactory(const std::string& factory) const;  // the whole factory or a part of it
  bool SeesDepartment(const std::string& factory, const std::string& dept) const;

 private:
  bool admin_ = false;
  std::set<std::string> factories_;
  std::set<std::pair<std::string, std::string>> departments_;
};

}  // namespace tally::hostkit
