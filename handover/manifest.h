#pragma once
// The accounting program's visual-style manifest: provided from mercatmanifest.xml or
// withdrawn, as XPManifest in the setup file asks.
#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "platform/profile.h"

namespace korvel::handover {

enum class ManifestAction {
    provided,          // copied from mercatmanifest.xml
    kept,              // wanted and already there
    no_source,         // wanted, but there is no mercatmanifest.xml
    not_provided,      // wanted, but the copy failed
    withdrawn,         // deleted
    not_withdrawn,     // unwanted, but the deletion failed
    none_to_withdraw,  // unwanted and not there
};
struct ManifestOutcome {
    std::int32_t setting = 0;  // XPManifest as acted on (5 already taken as 1)
    ManifestAction action = ManifestAction::kept;
};

// XPManifest (default 5, read as a number): 5 is written back as 1 and then means 1;
// non-zero provides mercat.exe.manifest when no entry of that name exists (an existing
// one is never replaced); 0 deletes it. Nothing is reported.
ManifestOutcome provide_manifest(platform::FileSystem& files, platform::Profile& profile,
                                 const std::wstring& setup_file);

}  // namespace korvel::handover
