#pragma once
// Whether a named mutex exists, learned without creating it.
#include <cstdint>
#include <string>

namespace korvel::platform {

enum class ProbeResult { exists, missing, access_denied, failed };

class MutexProbe {
public:
    virtual ~MutexProbe() = default;
    virtual ProbeResult probe(const std::wstring& name) = 0;
};

// What an attempt to open the named mutex tells: it opened, or the system's error of the
// open that failed.
ProbeResult probe_result_of_open(bool opened, std::uint32_t system_error);

}  // namespace korvel::platform
