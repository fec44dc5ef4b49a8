#pragma once
// The update installer: the program files staged in klUtemp replace their namesakes in
// the program folder (or join it), all of them or none.
#include <cstdint>
#include <string>
#include <vector>

#include "handover/install_batch.h"
#include "platform/file_system.h"

namespace korvel::handover {

enum class InstallResult {
    nothing_to_install,     // no staging folder, or nothing in it to install
    installed,              // every staged file is in place
    not_installed,          // the program folder is as it was; the staged files stay
    earlier_batch_pending,  // an earlier batch could not be ended; nothing new was begun
};

// What the installer did, for the support log.
struct InstallReport {
    install::Recovered recovered = install::Recovered::nothing;  // an earlier run's batch
    std::vector<platform::DirEntry> installed;                   // each staged file put in place
    std::vector<std::wstring> left_staged;  // names staged but never installed (korvel.exe)
    // Why the batch was not installed: the step, its file and the system's error code (0
    // when the system gave none).
    std::wstring failed_step;
    std::wstring failed_file;
    std::uint32_t error = 0;
};

// Ends a batch that an earlier run left unfinished, lists the plain files of klUtemp into
// `staged_files` (in the file system's order) and installs them as one batch; a staged
// korvel.exe stays where it is. No failure is reported: the launch goes on either way.
InstallResult install_staged_files(platform::FileSystem& files,
                                   std::vector<platform::DirEntry>& staged_files,
                                   InstallReport* report = nullptr);

}  // namespace korvel::handover
