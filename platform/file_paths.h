#pragma once
// Paths as the update, manifest and launch steps build them from the program folder,
// and the removal of a file in it.
#include <string>

#include "platform/file_system.h"

namespace korvel::platform {

// The short form of the current directory, unchanged where it has none.
std::wstring program_folder_text(FileSystem& files);

// folder + "\" + relative, without doubling the "\" of a root such as "C:\".
std::wstring join(const std::wstring& folder, const std::wstring& relative);

// Deletes a file, clearing its read-only flag first. True when the file is gone, also
// when the system says it was never there; false when it may still be there (a query that
// got no answer, a delete that failed; last_error() tells).
bool remove_file(FileSystem& files, const std::wstring& path);

}  // namespace korvel::platform
