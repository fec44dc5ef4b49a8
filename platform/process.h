#pragma once
// Starting the accounting program without waiting for it, and watching it end.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace korvel::platform {

// How a started process ended, as far as the system can tell.
struct ProcessEnd {
    std::optional<std::uint32_t> exit_code;  // nothing when the system would not say
    std::uint64_t ms_ago = 0;                // how long before the question it ended
};

// A process the launcher started, held open so that its end can be seen.
class StartedProcess {
public:
    virtual ~StartedProcess() = default;
    // Nothing while it runs, or when the system cannot tell whether it has ended.
    virtual std::optional<ProcessEnd> end() = 0;
};

struct StartResult {
    bool started = false;
    std::uint32_t error = 0;          // the system's error code when not started
    bool elevation_declined = false;  // the user said no to the elevation prompt
    std::uint32_t process_id = 0;     // when started (0 when the system did not say)
    std::wstring path = {};           // the started program's full path, when known
    bool through_shell = false;       // started by the shell's elevation path
    // Null when no handle of the process came back (the shell's elevation may give none).
    std::shared_ptr<StartedProcess> process = {};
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
