#pragma once
// The host's implementations of the four components; RegisterHostComponents makes their
// ProgIDs answer. Callers use the interfaces of components.h.

#include <string>
#include <string_view>
#include <vector>

#include "hostkit/components.h"

namespace tally::hostkit {

class DataBaseComponent final : public Cls_DataBase {
 public:
  explicit DataBaseComponent(ConnectionPtr connection) : connection_(std::move(connection)) {}
  ConnectionPtr ActiveCn() override;
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;

 private:
  ConnectionPtr connection_;
};

class ClassModuleComponent final : public ClassModule {
 public:
  std::string GetIniString(const std::string& section, const std::string& key,
                           const std::string& filePath) override;
  void writeinifile(const std::string& section, const std::string& key, const std::string& value,
                    const std::string& filePath) override;
  int32_t GetTimerInStr(const std::string& text, const std::string& pattern) override;
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;
};

class AuthComponent final : public Auth {
 public:
  explicit AuthComponent(int16_t languageType = 1028) : languageType_(languageType) {}
  void InitMainTree(ConnectionPtr& connection, TreeView& tree, const std::string& userName,
                    const std::string& hostTitle, bool flag) override;
  void EmployeeNode(const std::string& sql, const std::string& userName,
                    const std::string& hostTitle, ConnectionPtr& connection, std::string& caption,
                    int32_t& count, ListBox& list, int16_t mode, bool leaversMode) override;

 private:
  int16_t languageType_;
};

class LanguageComponent final : public cls_Language {
 public:
  void LoadControlInfo(ConnectionPtr& connection, const std::string& resourceKey,
                       ControlHost& window, int16_t languageType) override;
  std::string ReplaceRes(const std::string& text, int32_t count,
                         const std::vector<std::string>& values) override;
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;
};

// Late-bound member names compare without regard to letter case.
bool IsMember(std::string_view member, std::string_view name);
// Error 450 unless args holds between least and most values.
void CheckArgumentCount(std::string_view member, const std::vector<Variant>& args, size_t least,
                        size_t most);
// The connection, or Error 424 (object required) naming the operation.
db::Connection& Required(const ConnectionPtr& connection, std::string_view operation);

}  // namespace tally::hostkit
