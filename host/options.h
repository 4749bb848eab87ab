#pragma once
// A small parser for the launcher's options: "--name value", "--name=value", flags and
// positional words, checked against what a command accepts; "-" is a word (standard input),
// "--" ends the options.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tally::host {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  std::set<std::string> valued;  // names without "--"
  std::set<std::string> flags;   // "help" is always accepted
};

class Options {
 public:
  // Throws UsageError for an unknown option or a missing value.
  Options(const std::vector<std::string>& args, const OptionSpec& spec);

  bool Has(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;
  // Throws UsageError naming the option when it is absent.
  std::string Required(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::vector<std::string> positional_;
};

}  // namespace tally::host
