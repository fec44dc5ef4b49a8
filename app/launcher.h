#pragma once
// The launcher's chief header: the platform it runs on, its program-wide state and the
// one procedure, Main, that drives a run from the splash window's events.
#include <cstdint>
#include <string>
#include <vector>

#include "config/font_override.h"
#include "platform/background_work.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/folder_tests.h"
#include "platform/log.h"
#include "platform/mutex_probe.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "platform/window.h"

namespace korvel {

// Everything the launcher reaches outside itself. The entry point wires the real
// system; tests wire fakes.
struct Platform {
    platform::Profile& profile;
    platform::FileSystem& files;
    platform::System& system;
    platform::ProcessStarter& processes;
    platform::MutexProbe& mutexes;
    platform::Dialogs& dialogs;
    platform::Window& window;
    platform::FolderTests& folder_tests;
    platform::Log& log;
    platform::BackgroundWork& background;  // the update runs here, the window answering
};

using config::FontOverride;

// Lives as long as the process.
struct ProgramState {
    std::wstring windows_folder;
    std::wstring settings_folder;  // <application data>\Ostrel
    std::wstring control_folder;
    int control_file_version = 0;  // in hundredths: 2000 is 20.00
    FontOverride font;
};

// The state of one run, owned by Main.
struct RunState {
    std::wstring copyright_line;  // bound to the copyright display
    double progress_value = 0.0;  // bound to the progress bar
    std::wstring start_folder;
    std::vector<platform::DirEntry> staged_files;
    std::wstring command_line;
    bool setup_mode = false;
    std::uint32_t tick_counter = 0;
};

// Exit codes besides the normal 0.
inline constexpr int kExitNoWindow = 2;       // the splash window could not be made
inline constexpr int kExitInternalError = 3;  // an unexpected failure ended the run

// Sets the program-wide state as the program start does (before Main runs).
void start_program(Platform& platform, ProgramState& program);

// Opens the splash window and runs it until it has closed.
void Main(Platform& platform, ProgramState& program);

// After Main: a window that could not be made ran no step of the road, so nothing was
// started. Says so with the system's reason and gives the exit code; 0 when it was made.
int report_window_failure(Platform& platform);

}  // namespace korvel
