#include "platform/win32/system/mutex_probe.h"

#include "platform/win32/unique_any.h"

namespace korvel::win32 {

platform::ProbeResult Win32MutexProbe::probe(const std::wstring& name) {
    // Opening (never creating) leaves no trace that another program checking for the
    // same name with CreateMutex could mistake for a running copy of itself.
    HANDLE raw = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    const DWORD error = GetLastError();
    const unique_handle mutex(raw);
    if (mutex) return platform::ProbeResult::exists;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return platform::ProbeResult::missing;
        case ERROR_ACCESS_DENIED:  // held by an elevated process: it exists
            return platform::ProbeResult::access_denied;
        default:  // e.g. ERROR_INVALID_HANDLE: another kind of object has the name
            return platform::ProbeResult::failed;
    }
}

}  // namespace korvel::win32
