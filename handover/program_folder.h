#pragma once
// The program folder as the update, manifest and launch steps build their paths from it.
#include <string>

#include "platform/file_system.h"

namespace korvel::handover {

// The short form of the current directory, unchanged where it has none.
std::wstring program_folder_text(platform::FileSystem& files);

}  // namespace korvel::handover
