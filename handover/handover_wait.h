#pragma once
// The hand-over wait: after the start, the splash stays up (busy cursor) and every timer
// event asks whether the accounting program is running, wants the launcher to close, or
// reports the product as not installed; and whether it has ended without a word.
#include <cstdint>
#include <string>

#include "handover/program_watch.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/mutex_probe.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace korvel::handover {

inline constexpr wchar_t kRunningMutex[] = L"Running_Korvel";
inline constexpr std::uint32_t kRevealTick = 150;
inline constexpr double kProgressStep = 0.018;
inline constexpr wchar_t kSetupStatusText[] =
    L"Please be patient while the software is configured to run on this computer...";
inline constexpr wchar_t kNotInstalledText[] =
    L"Korvel has not been installed on this machine and cannot run at this time.";

enum class HandoverEnd { running, close_requested, not_installed, window_closed, program_ended };

// What the wait works with: the window it drives, the services it asks, and the run's
// fields it counts and shows in.
struct WaitContext {
    platform::Window& window;
    platform::MutexProbe& mutexes;
    platform::Profile& profile;
    platform::Dialogs& dialogs;
    std::wstring setup_file;
    std::uint32_t& tick_counter;
    double& progress_value;
    bool& setup_mode;
    // The started program, when a handle of its process came back; without one, only a
    // signal or a close ends the wait.
    ProgramWatch* program = nullptr;
};

// Whether the probe says the accounting program is running. A refused probe means the
// mutex exists (an elevated owner); any other failure means it is not there yet.
bool is_running(platform::ProbeResult probe);

// One timer event of the wait: count, reveal at the 150th, advance the progress bar in
// set-up mode, then ask the three questions; with no signal, end when the watched program
// ended the grace time ago. Returns true when the wait ends.
bool on_timer(WaitContext& context, HandoverEnd& end);

// Decides the mode from the setup file's existence, shows the busy cursor and runs the
// nested event loop until the wait ends. The caller runs the closing steps.
HandoverEnd wait_for_handover(WaitContext& context, platform::FileSystem& files);

platform::Message not_installed_message();

}  // namespace korvel::handover
