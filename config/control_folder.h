#pragma once
// Control folder resolution: which shared folder holds the accounting program's
// control.dat, and what to do when it cannot be reached.
#include <chrono>
#include <string>

#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/folder_tests.h"
#include "platform/log.h"
#include "platform/profile.h"

namespace korvel::config {

// The versioned key, "ControlPath " followed by the control-file version written with
// two decimals in a field of four characters. A number too wide for the field comes out
// as "#" for every digit, the decimal point kept: 20.00 gives "ControlPath #.##".
std::wstring versioned_key_name(int version_hundredths);

// The control file's version, in hundredths: 20.00.
inline constexpr int kControlFileVersion = 2000;

// A folder that has not answered a test within this time counts as not found.
constexpr std::chrono::milliseconds kFolderTestBound{5000};

struct ControlFolderServices {
    platform::Profile& profile;
    platform::FileSystem& files;
    platform::Dialogs& dialogs;
    platform::FolderTests& folder_tests;
    platform::Log& log = platform::no_log();
};

enum class ControlFolderOutcome {
    go_on,  // the current directory is the program folder
    stop,   // the user stopped, or could not be asked: the run ends with exit code 0
    // The program folder could not be made current again (the user has been told): the run
    // ends rather than go on in another folder.
    program_folder_lost,
};

// Finds the control folder (versioned key, then ControlPath, else the program folder,
// which is then recorded), clears TempControlPath, and tries the folder until it can be
// entered or the user works off-line, chooses another folder or stops. `start_folder` is
// the current directory as the system gave it, the way back after a test.
ControlFolderOutcome resolve_control_folder(const ControlFolderServices& services,
                                            const std::wstring& setup_file,
                                            int control_file_version,
                                            std::wstring& control_folder,
                                            std::wstring& start_folder);

}  // namespace korvel::config
