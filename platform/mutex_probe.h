#pragma once
// Whether a named mutex exists, learned without creating it.
#include <string>

namespace korvel::platform {

enum class ProbeResult { exists, missing, access_denied, failed };

class MutexProbe {
public:
    virtual ~MutexProbe() = default;
    virtual ProbeResult probe(const std::wstring& name) = 0;
};

}  // namespace korvel::platform
