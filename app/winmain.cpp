// The program's entry point: wires the real system into the launcher and runs it.
#include <windows.h>

#include "app/launcher.h"
#include "app/run_log.h"
#include "platform/win32/system/background_work.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/system/folder_tests.h"
#include "platform/win32/system/log.h"
#include "platform/win32/system/mutex_probe.h"
#include "platform/win32/system/process.h"
#include "platform/win32/system/profile.h"
#include "platform/win32/system/startup_marks.h"
#include "platform/win32/system/system.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_any.h"
#include "platform/win32/window/dialogs.h"
#include "platform/win32/window/splash_window.h"

namespace {

int run(HINSTANCE instance) {
    using namespace korvel;
    win32::startup_mark("process start to wWinMain");
    win32::Win32Log log;  // first, so every later step can write to it
    // The folder chooser and the image decoder need COM on this thread.
    const win32::com_apartment com;
    win32::startup_mark("COM");
    // The common controls are loaded after the first paint (Win32SplashWindow::open).

    win32::Win32Profile profile;
    win32::Win32FileSystem files;
    win32::Win32System system;
    win32::Win32ProcessStarter processes;
    win32::Win32MutexProbe mutexes;
    win32::Win32SplashWindow window(instance);
    win32::Win32Dialogs dialogs([&window] { return window.handle(); });
    win32::Win32FolderTests folder_tests(
        [&window](HANDLE object, DWORD timeout_ms) { return window.wait_answering(object, timeout_ms); });
    win32::Win32BackgroundWork background(
        [&window](HANDLE object, DWORD timeout_ms) { return window.wait_answering(object, timeout_ms); },
        [&window](HANDLE object, DWORD timeout_ms) {
            return window.wait_answering(object, timeout_ms, false);
        });
    Platform platform{profile, files,  system,       processes, mutexes,
                      dialogs, window, folder_tests, log,       background};

    ProgramState program;
    start_program(platform, program);
    Main(platform, program);
    const int code = report_window_failure(platform);
    log.write(run_log::end_line(code));
    return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Every DLL loaded from now on comes from the system folder: never one planted beside
    // the program or in the current directory (on Windows 7 without its update, every one
    // the launcher loads itself; there the system's own loads keep the system's order).
    korvel::win32::restrict_dll_search();
    try {
        return run(instance);
    } catch (...) {
        // Out of memory, most likely. The window is gone by now; say why the launcher stopped.
        (void)MessageBoxW(nullptr, L"Korvel stopped because of an unexpected error.",
                          L"Error Encountered", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return korvel::kExitInternalError;
    }
}
