#pragma once
// Starting the accounting program: check it is there, reset the hand-over keys, build
// its command line and start it without waiting.
#include <string>

#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/profile.h"

namespace korvel::handover {

std::wstring missing_program_text(const std::wstring& program_folder);
platform::Message missing_program_message(const std::wstring& program_folder);

// A start that failed outright (not a declined elevation).
platform::Message start_failed_message(const std::wstring& program_folder,
                                       const std::wstring& error_text);

struct LaunchResult {
    bool program_found = false;
    platform::StartResult start;
};

struct LaunchContext {
    platform::FileSystem& files;
    platform::Profile& profile;
    platform::ProcessStarter& processes;
    platform::Dialogs& dialogs;
    std::wstring setup_file;
    std::wstring launcher_command_line;
};

// Without mercat.exe in the program folder, shows the missing-program message and
// returns program_found = false. Otherwise writes Selector and CloseDown, starts the
// program and returns the start's outcome. `command_line` receives what was started.
LaunchResult launch_accounting_program(LaunchContext& context, std::wstring& command_line);

}  // namespace korvel::handover
