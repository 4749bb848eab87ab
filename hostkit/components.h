#pragma once
// The host's four components, as the plug-ins call them. Created by ProgID; the host
// registers the implementations (see RegisterHostComponents).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation/object.h"
#include "database/connection.h"
#include "hostkit/control_interfaces.h"

namespace tally::hostkit {

inline constexpr const char* kDataBaseProgId = "Corekit.Cls_DataBase";
inline constexpr const char* kClassModuleProgId = "Sharekit.ClassModule";
inline constexpr const char* kAuthProgId = "Gatekit.Auth";
inline constexpr const char* kLanguageProgId = "Localekit.cls_Language";

using ConnectionPtr = std::shared_ptr<db::Connection>;

class Cls_DataBase : public Object {
 public:
  virtual ConnectionPtr ActiveCn() = 0;  // Error when the host has no open connection
};

class ClassModule : public Object {
 public:
  virtual std::string GetIniString(const std::string& section, const std::string& key,
                                   const std::string& filePath) = 0;
  virtual void writeinifile(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& filePath) = 0;
  virtual int32_t GetTimerInStr(const std::string& text, const std::string& pattern) = 0;
};

class Auth : public Object {
 public:
  virtual void InitMainTree(ConnectionPtr& connection, TreeView& tree, const std::string& userName,
                            const std::string& hostTitle, bool flag) = 0;
  // caption and count are out-parameters. The three omitted arguments of the call are not
  // represented.
  virtual void EmployeeNode(const std::string& sql, const std::string& userName,
                            const std::string& hostTitle, ConnectionPtr& connection,
                            std::string& caption, int32_t& count, ListBox& list, int16_t mode,
                            bool leaversMode) = 0;
};

class cls_Language : public Object {
 public:
  virtual void LoadControlInfo(ConnectionPtr& connection, const std::string& resourceKey,
                               ControlHost& window, int16_t languageType) = 0;
  virtual std::string ReplaceRes(const std::string& text, int32_t count,
                                 const std::vector<std::string>& values) = 0;
};

// Makes the four ProgIDs answer in this process; Cls_DataBase hands out `connection`.
// `languageType` is the host's own language (1028 or 2052): the texts its components write
// themselves, such as the employee list's caption, are in it.
void RegisterHostComponents(ConnectionPtr connection, int16_t languageType = 1028);

}  // namespace tally::hostkit
