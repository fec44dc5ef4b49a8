#pragma once
// The per-user settings folder and the launcher's INI files: where they are, and the
// one-time move of the old copies out of the Windows folder.
#include <string>
#include <vector>

#include "config/keys.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace korvel::config {

// <application data>\Ostrel, or "\Ostrel" at the root of the current drive when the
// system cannot name the application-data folder. The folder is created (outcome not
// examined) and its path returned.
std::wstring find_settings_folder(platform::System& system, platform::FileSystem& files);

struct MigratedFile {
    std::wstring from, to;
    bool copied = false;  // false: the copy was tried and failed
};

// Copies KLSetup.ini, then Korvel.ini, from the Windows folder into the settings folder
// when only the Windows folder has it. Nothing is deleted or replaced. Returns the copies
// tried.
std::vector<MigratedFile> migrate_ini_files(platform::FileSystem& files,
                                            const std::wstring& windows_folder,
                                            const std::wstring& settings_folder);

// The setup file shared with the accounting program.
std::wstring setup_file(const std::wstring& settings_folder);

}  // namespace korvel::config
