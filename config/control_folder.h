#pragma once
// Control folder resolution: which shared folder holds the accounting program's
// control.dat, and what to do when it cannot be reached.
#include <string>

#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/log.h"
#include "platform/profile.h"
#include "platform/system.h"

namespace korvel::config {

// The versioned key, "ControlPath " followed by the control-file version written with
// two decimals in a field of four characters. A number too wide for the field comes out
// as "#" for every digit, the decimal point kept: 20.00 gives "ControlPath #.##".
std::wstring versioned_key_name(int version_hundredths);

struct ControlFolderServices {
    platform::Profile& profile;
    platform::FileSystem& files;
    platform::Dialogs& dialogs;
    platform::System& system;
    platform::Log& log = platform::no_log();
};

// Finds the control folder (versioned key, then ControlPath, else the program folder,
// which is then recorded), clears TempControlPath, and tries the folder until it can be
// entered or the user works off-line, chooses another folder or stops. Returns with the
// current directory at the program folder; when the user stops, ends the process with
// exit code 0 instead.
void resolve_control_folder(const ControlFolderServices& services, const std::wstring& setup_file,
                            int control_file_version, std::wstring& control_folder,
                            std::wstring& start_folder);

}  // namespace korvel::config
