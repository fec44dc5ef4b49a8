#pragma once
// Starting the accounting program without waiting for it.
#include <cstdint>
#include <string>

namespace korvel::platform {

struct StartResult {
    bool started = false;
    std::uint32_t error = 0;          // the system's error code when not started
    bool elevation_declined = false;  // the user said no to the elevation prompt
    std::uint32_t process_id = 0;     // when started (0 when the system did not say)
    std::wstring path = {};           // the started program's full path, when known
};

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Creates the process `"exe" args` (no folder on exe: the system's search decides),
    // inheriting the current directory and environment, no handles, shown normally. When
    // the system wants elevation, repeats the start through the shell's "open" action.
    virtual StartResult start(const std::wstring& exe, const std::wstring& args) = 0;
    // The system's own description of an error code, without a trailing line break.
    virtual std::wstring describe_error(std::uint32_t error) = 0;
};

}  // namespace korvel::platform
