#include <cctype>
#include <string>

#include "automation/error.h"
#include "automation/variant.h"
#include "database/recordset.h"
#include "database/sql_names.h"
#include "hostkit/component_classes.h"

namespace tally::hostkit {
namespace {

// The row of ControlInfo that captions the window itself.
constexpr const char* kWindowCaption = "frmTallysheet";

}  // namespace

void LanguageComponent::LoadControlInfo(ConnectionPtr& connection, const std::string& resourceKey,
                                        ControlHost& window, int16_t languageType) {
  db::Connection& cn = Required(connection, "LoadControlInfo");
  db::Recordset rows =
      cn.Execute("SELECT ControlName, Caption FROM " + db::TableRef(cn, "ControlInfo") +
                     " WHERE ResKey = ? AND LangType = ?",
                 {Variant(resourceKey), Variant(static_cast<int32_t>(languageType))});
  std::vector<std::string> names = window.ControlNames();
  for (; !rows.AtEnd(); rows.MoveNext()) {
    std::string name = Trim(rows.Fields().Item("ControlName").Value().ToText());
    std::string caption = rows.Fields().Item("Caption").Value().ToText();
    if (IsMember(name, kWindowCaption)) {
      window.SetCaption(caption);
      continue;
    }
    for (const std::string& control : names) {
      if (IsMember(name, control)) window.SetControlText(control, caption);
    }
  }
}

std::string LanguageComponent::ReplaceRes(const std::string& text, int32_t count,
                                          const std::vector<std::string>& values) {
  if (count < 0 || static_cast<size_t>(count) > values.size()) {
    throw Error(errc::kInvalidArgument, "ReplaceRes: " + std::to_string(count) +
                                            " placeholders to fill but " +
                                            std::to_string(values.size()) + " values given");
  }
  // One pass, so a value that itself holds a placeholder stays as it is.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "'|") == 0 && i + 3 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
      int number = (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
      if (number >= 1 && number <= count) {
        out += values[static_cast<size_t>(number - 1)];
        i += 4;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

Variant LanguageComponent::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (IsMember(member, "ReplaceRes")) {
    if (args.size() < 2) CheckArgumentCount(member, args, 2, 2);
    std::vector<std::string> values;
    for (size_t i = 2; i < args.size(); ++i) values.push_back(args[i].ToText());
    return Variant(ReplaceRes(args[0].ToText(), args[1].ToInt32(), values));
  }
  return cls_Language::Invoke(member, args);
}

}  // namespace tally::hostkit
