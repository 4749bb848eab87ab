#include "hostkit/component_classes.h"
#include "hostkit/ini_file.h"
#include "hostkit/text_count.h"

namespace tally::hostkit {

std::string ClassModuleComponent::GetIniString(const std::string& section, const std::string& key,
                                               const std::string& filePath) {
  return ReadIniString(section, key, filePath);
}

void ClassModuleComponent::writeinifile(const std::string& section, const std::string& key,
                                        const std::string& value, const std::string& filePath) {
  WriteIniString(section, key, value, filePath);
}

int32_t ClassModuleComponent::GetTimerInStr(const std::string& text, const std::string& pattern) {
  return CountOccurrences(text, pattern);
}

Variant ClassModuleComponent::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (IsMember(member, "GetIniString")) {
    CheckArgumentCount(member, args, 3, 3);
    return Variant(GetIniString(args[0].ToText(), args[1].ToText(), args[2].ToText()));
  }
  if (IsMember(member, "writeinifile")) {
    CheckArgumentCount(member, args, 4, 4);
    writeinifile(args[0].ToText(), args[1].ToText(), args[2].ToText(), args[3].ToText());
    return Variant();
  }
  if (IsMember(member, "GetTimerInStr")) {
    CheckArgumentCount(member, args, 2, 2);
    return Variant(GetTimerInStr(args[0].ToText(), args[1].ToText()));
  }
  return ClassModule::Invoke(member, args);
}

}  // namespace tally::hostkit
