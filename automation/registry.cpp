// CreateObject: in-process factories first, then the library the registry file names.
#include "automation/registry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "automation/library_check.h"

namespace tally {

namespace {

namespace fs = std::filesystem;

using CreateEntry = void (*)(const char*, std::shared_ptr<Object>*);
constexpr const char* kCreateSymbol = "TallyCreateObject";

[[noreturn]] void ThrowCannotCreate(const std::string& progId, const std::string& why) {
  throw Error(errc::kCannotCreateObject,
              "ActiveX component can't create object: '" + progId + "' (" + why + ")");
}

// A dlopen handle. RTLD_NODELETE keeps the code mapped after the handle is closed, so
// objects and vtables a library handed out stay valid until the process ends.
class LoadedLibrary {
 public:
  explicit LoadedLibrary(void* handle) : handle_(handle) {}
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { ::dlclose(handle_); }
  void* Symbol(const char* name) const { return ::dlsym(handle_, name); }

 private:
  void* handle_;
};

struct FactoryTable {
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, ObjectFactory>> byFoldedId;
};

FactoryTable& Factories() {
  static FactoryTable table;
  return table;
}

struct LibraryCache {
  // Recursive: a library's static initialisers may create objects while it loads.
  std::recursive_mutex mutex;
  std::map<std::string, std::unique_ptr<LoadedLibrary>> byPath;
};

LibraryCache& Libraries() {
  static LibraryCache cache;
  return cache;
}

CreateEntry LoadEntry(const std::string& progId, const fs::path& path) {
  auto& cache = Libraries();
  std::lock_guard lock(cache.mutex);
  auto it = cache.byPath.find(path.string());
  if (it == cache.byPath.end()) {
    if (std::string problem = LibraryFileProblem(path); !problem.empty()) {
      ThrowCannotCreate(progId, "cannot load plug-in " + path.string() + ": " + problem);
    }
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      const char* why = ::dlerror();
      ThrowCannotCreate(progId, "cannot load " + path.string() + ": " + (why ? why : "unknown"));
    }
    it = cache.byPath.emplace(path.string(), std::make_unique<LoadedLibrary>(handle)).first;
  }
  auto entry = reinterpret_cast<CreateEntry>(it->second->Symbol(kCreateSymbol));
  if (!entry) {
    ThrowCannotCreate(progId, path.string() + " does not export " + std::string(kCreateSymbol));
  }
  return entry;
}

std::shared_ptr<Object> CreateFromLibrary(const std::string& progId) {
  const std::optional<fs::path> library = RegisteredLibrary(progId);
  if (!library) {
    ThrowCannotCreate(progId, "not registered in " + RegistryFilePath().string());
  }
  if (!library->is_absolute()) {
    ThrowCannotCreate(progId,
                      "the registered library path '" + library->string() + "' is not absolute");
  }
  const CreateEntry entry = LoadEntry(progId, *library);
  std::shared_ptr<Object> object;
  try {
    entry(progId.c_str(), &object);
  } catch (const Error&) {
    throw;
  } catch (const std::exception& e) {
    ThrowCannotCreate(progId, library->string() + " failed: " + e.what());
  }
  if (!object) ThrowCannotCreate(progId, library->string() + " does not provide it");
  return object;
}

}  // namespace

void RegisterFactory(const std::string& progId, ObjectFactory factory) {
  auto& table = Factories();
  std::lock_guard lock(table.mutex);
  table.byFoldedId[Lowered(progId)] = {progId, std::move(factory)};
}

void UnregisterFactory(const std::string& progId) {
  auto& table = Factories();
  std::lock_guard lock(table.mutex);
  table.byFoldedId.erase(Lowered(progId));
}

std::shared_ptr<Object> CreateObject(const std::string& progId) {
  ObjectFactory factory;
  {
    auto& table = Factories();
    std::lock_guard lock(table.mutex);
    if (auto it = table.byFoldedId.find(Lowered(progId)); it != table.byFoldedId.end()) {
      factory = it->second.second;
    }
  }
  if (!factory) return CreateFromLibrary(progId);
  std::shared_ptr<Object> object = factory();
  if (!object) ThrowCannotCreate(progId, "its factory returned no object");
  return object;
}

void ThrowTypeMismatchForProgId(const std::string& progId) {
  throw Error(errc::kTypeMismatch,
              "Type mismatch: the object created for '" + progId + "' is not of the expected kind");
}

}  // namespace tally
