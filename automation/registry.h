#pragma once
// ProgID registry: in-process factories first, then the component registry file, where
// plug-in libraries record their own path when they self-register.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"

namespace tally {

using ObjectFactory = std::function<std::shared_ptr<Object>()>;

// Makes progId answer inside this process (replaces an earlier factory of that name).
void RegisterFactory(const std::string& progId, ObjectFactory factory);
void UnregisterFactory(const std::string& progId);

// Creates the object: a registered factory, else the library named in the registry file
// (loaded once, then asked through its exported "TallyCreateObject"). Unknown ProgID:
// Error 429 naming it.
std::shared_ptr<Object> CreateObject(const std::string& progId);

// Asks the plug-in library itself (checked, then loaded once) for progId, without the
// registry file; nullptr when the library does not serve it or is no plug-in library.
std::shared_ptr<Object> CreateObjectIn(const std::filesystem::path& library,
                                       const std::string& progId);

// Typed form: CreateObject plus a cast; Error 13 when the object is of another kind.
template <class T>
std::shared_ptr<T> CreateObjectAs(const std::string& progId);

// $TALLY_REGISTRY, else $XDG_CONFIG_HOME/tally/components.reg, else ~/.config/tally/...
std::filesystem::path RegistryFilePath();

// Why file cannot serve as the registry, "" when it can: a folder, FIFO, device or socket
// stands in its place. Every read and update refuses such a registry with this text (75).
std::string RegistryFileProblem(const std::filesystem::path& file);

// Writes (or replaces) the lines for these ProgIDs with the library's path; removes them.
void RegisterLibrary(const std::vector<std::string>& progIds, const std::filesystem::path& library);
void UnregisterLibrary(const std::vector<std::string>& progIds);

// The library the registry file names for progId (matched without regard to letter case).
std::optional<std::filesystem::path> RegisteredLibrary(const std::string& progId);

// The path of the shared library that holds the given address (for self-registration).
std::filesystem::path LibraryPathOf(const void* address);

// Entry points every plug-in library exports with C linkage:
//   void TallyCreateObject(const char* progId, std::shared_ptr<tally::Object>* out)
//       -> *out set, or left empty for a ProgID the library does not serve
//   int DllRegisterServer(), int DllUnregisterServer()    -> 0 on success

[[noreturn]] void ThrowTypeMismatchForProgId(const std::string& progId);

template <class T>
std::shared_ptr<T> CreateObjectAs(const std::string& progId) {
  auto object = std::dynamic_pointer_cast<T>(CreateObject(progId));
  if (!object) ThrowTypeMismatchForProgId(progId);
  return object;
}

}  // namespace tally
