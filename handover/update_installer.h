#pragma once
// The update installer: the program files staged in klUtemp replace their namesakes in
// the program folder (or join it), all of them or none.
#include <vector>

#include "platform/file_system.h"

namespace korvel::handover {

enum class InstallResult {
    nothing_to_install,     // no staging folder, or nothing in it to install
    installed,              // every staged file is in place
    not_installed,          // the program folder is as it was; the staged files stay
    earlier_batch_pending,  // an earlier batch could not be ended; nothing new was begun
};

// Ends a batch that an earlier run left unfinished, lists the plain files of klUtemp into
// `staged_files` (in the file system's order) and installs them as one batch; a staged
// korvel.exe stays where it is. No failure is reported: the launch goes on either way.
InstallResult install_staged_files(platform::FileSystem& files,
                                   std::vector<platform::DirEntry>& staged_files);

}  // namespace korvel::handover
