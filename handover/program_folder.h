#pragma once
// The program folder as the update, manifest and launch steps build their paths from it,
// and the removal of a file in it.
#include <string>

#include "platform/file_system.h"

namespace korvel::handover {

// The short form of the current directory, unchanged where it has none.
std::wstring program_folder_text(platform::FileSystem& files);

// folder + "\" + relative, without doubling the "\" of a root such as "C:\".
std::wstring join(const std::wstring& folder, const std::wstring& relative);

// Deletes a file, clearing its read-only flag first. True when the file is gone, also
// when it was never there.
bool remove_file(platform::FileSystem& files, const std::wstring& path);

}  // namespace korvel::handover
