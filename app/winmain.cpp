// The program's entry point: wires the real system into the launcher and runs it.
#include <windows.h>

#include "app/launcher.h"
#include "platform/win32/dialogs.h"
#include "platform/win32/file_system.h"
#include "platform/win32/mutex_probe.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/splash_window.h"
#include "platform/win32/startup_marks.h"
#include "platform/win32/system.h"
#include "platform/win32/unique_any.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    using namespace korvel;
    win32::startup_mark("process start to wWinMain");
    // The folder chooser and the image decoder need COM on this thread.
    const win32::com_apartment com;
    win32::startup_mark("COM");

    win32::Win32Profile profile;
    win32::Win32FileSystem files;
    win32::Win32System system;
    win32::Win32ProcessStarter processes;
    win32::Win32MutexProbe mutexes;
    win32::Win32SplashWindow window(instance);
    win32::Win32Dialogs dialogs([&window] { return window.handle(); });
    Platform platform{profile, files, system, processes, mutexes, dialogs, window};

    ProgramState program;
    start_program(platform, program);
    Main(platform, program);
    return 0;
}
