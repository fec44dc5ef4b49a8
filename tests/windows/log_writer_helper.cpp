// One launcher's support log and nothing else, for the test of launchers that start at
// once:   korvel_log_writer.exe <folder> <id> <lines> <tag>
// Says it is ready, waits for the start, opens the log in <folder>, writes <lines> lines
// naming <id>, says so, and keeps the log open until told to end, as a launcher keeps it
// for its whole run. The events and semaphores are named after <tag>.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/win32/system/log.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    const std::wstring folder = argv[1], id = argv[2], tag = argv[4];
    const int lines = _wtoi(argv[3]);
    const korvel::win32::unique_handle ready(
        OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (L"korvel-log-ready-" + tag).c_str()));
    const korvel::win32::unique_handle go(
        OpenEventW(SYNCHRONIZE, FALSE, (L"korvel-log-go-" + tag).c_str()));
    const korvel::win32::unique_handle written(
        OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (L"korvel-log-written-" + tag).c_str()));
    const korvel::win32::unique_handle finish(
        OpenEventW(SYNCHRONIZE, FALSE, (L"korvel-log-finish-" + tag).c_str()));
    if (!ready || !go || !written || !finish) return 3;

    korvel::win32::Win32Log log;
    (void)ReleaseSemaphore(ready.get(), 1, nullptr);
    if (WaitForSingleObject(go.get(), 60000) != WAIT_OBJECT_0) return 4;
    log.open_in(folder);
    for (int k = 0; k < lines; ++k) log.write(L"launcher " + id + L" line " + std::to_wstring(k));
    (void)ReleaseSemaphore(written.get(), 1, nullptr);
    return WaitForSingleObject(finish.get(), 60000) == WAIT_OBJECT_0 && !log.path().empty() ? 0 : 5;
}
