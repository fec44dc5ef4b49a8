#pragma once
// A wait for a kernel object that keeps the thread's windows answering meanwhile.
#include <windows.h>

#include <functional>

namespace korvel::win32 {

enum class WaitEnd {
    signalled,
    timed_out,
    closed,  // the user closed the window (or the session ends) while waiting
};

// Waits for `object` up to `timeout_ms`.
using PumpingWait = std::function<WaitEnd(HANDLE object, DWORD timeout_ms)>;

// For a thread without windows: waits and handles nothing.
inline WaitEnd plain_wait(HANDLE object, DWORD timeout_ms) {
    return WaitForSingleObject(object, timeout_ms) == WAIT_OBJECT_0 ? WaitEnd::signalled
                                                                      : WaitEnd::timed_out;
}

}  // namespace korvel::win32
