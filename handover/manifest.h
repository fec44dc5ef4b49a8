#pragma once
// The accounting program's visual-style manifest: provided from mercatmanifest.xml or
// withdrawn, as XPManifest in the setup file asks.
#include <string>

#include "platform/file_system.h"
#include "platform/profile.h"

namespace korvel::handover {

// XPManifest (default 5, read as a number): 5 is written back as 1 and then means 1;
// non-zero provides mercat.exe.manifest when no entry of that name exists (an existing
// one is never replaced); 0 deletes it. Nothing is reported.
void provide_manifest(platform::FileSystem& files, platform::Profile& profile,
                      const std::wstring& setup_file);

}  // namespace korvel::handover
