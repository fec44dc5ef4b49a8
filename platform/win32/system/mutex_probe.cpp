#include "platform/win32/system/mutex_probe.h"

#include "platform/win32/unique_any.h"

namespace korvel::win32 {

platform::ProbeResult Win32MutexProbe::probe(const std::wstring& name) {
    // Opening (never creating) leaves no trace that another program checking for the
    // same name with CreateMutex could mistake for a running copy of itself.
    HANDLE raw = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    const DWORD error = GetLastError();
    const unique_handle mutex(raw);
    return platform::probe_result_of_open(static_cast<bool>(mutex), error);
}

}  // namespace korvel::win32
