#pragma once
// The system DPI of wine's graphics driver (HKCU\Control Panel\Desktop LogPixels), read by
// every process as it starts: the only scale a test can set under wine. The old state is
// kept beside it, so that a test that was killed is undone by the next test program.
#include <windows.h>

namespace korvel::e2e {

// The system DPI for programs started while it lives.
class DpiOverride {
public:
    explicit DpiOverride(DWORD dpi);
    ~DpiOverride();
    DpiOverride(const DpiOverride&) = delete;
    DpiOverride& operator=(const DpiOverride&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

}  // namespace korvel::e2e
