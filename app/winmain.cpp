// The program's entry point: wires the real system into the launcher and runs it.
#include <windows.h>

#include <commctrl.h>

#include "app/launcher.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/file_system.h"
#include "platform/win32/folder_tests.h"
#include "platform/win32/mutex_probe.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/splash_window.h"
#include "platform/win32/system.h"
#include "platform/win32/system_library.h"
#include "platform/win32/unique_any.h"

namespace {

int run(HINSTANCE instance) {
    using namespace korvel;
    // The folder chooser and the image decoder need COM on this thread.
    const win32::com_apartment com;
    // Without it the progress bar alone is missing.
    (void)win32::init_common_controls(ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES);

    win32::Win32Profile profile;
    win32::Win32FileSystem files;
    win32::Win32System system;
    win32::Win32ProcessStarter processes;
    win32::Win32MutexProbe mutexes;
    win32::Win32SplashWindow window(instance);
    win32::Win32Dialogs dialogs([&window] { return window.handle(); });
    win32::Win32FolderTests folder_tests(
        [&window](HANDLE object, DWORD timeout_ms) { return window.wait_answering(object, timeout_ms); });
    Platform platform{profile, files, system, processes, mutexes, dialogs, window, folder_tests};

    ProgramState program;
    start_program(platform, program);
    Main(platform, program);
    return report_window_failure(platform);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Every DLL loaded from now on, ours or one a system DLL loads for us, comes from the
    // system folder: never one planted beside the program or in the current directory.
    (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    try {
        return run(instance);
    } catch (...) {
        // Out of memory, most likely. The window is gone by now; say why the launcher stopped.
        (void)MessageBoxW(nullptr, L"Korvel stopped because of an unexpected error.",
                          L"Error Encountered", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return korvel::kExitInternalError;
    }
}
