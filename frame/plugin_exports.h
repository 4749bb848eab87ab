#pragma once
// The work behind the C entry points every plug-in library exports (TallyCreateObject,
// DllRegisterServer, DllUnregisterServer): each library's exports are one-line calls into
// these, naming its ProgID and its module.

#include <memory>
#include <string_view>

#include "automation/object.h"
#include "frame/kq.h"

namespace tally::frame {

// *out becomes a KQ over module() when requested names progId (ProgIDs match without regard
// to letter case), else stays empty. Never throws: nothing may cross the C boundary, and a
// failure leaves *out empty, which the caller reports as an object it could not make.
void CreatePluginObject(const char* requested, std::string_view progId, PluginModule& (*module)(),
                        std::shared_ptr<Object>* out);

// Records progId with the path of the library that holds addressInLibrary; removes it.
// 0 on success, 1 on any failure.
int RegisterPlugin(std::string_view progId, const void* addressInLibrary);
int UnregisterPlugin(std::string_view progId);

}  // namespace tally::frame
