#include "platform/mutex_probe.h"

namespace korvel::platform {

namespace {
constexpr std::uint32_t kFileNotFound = 2;  // ERROR_FILE_NOT_FOUND: no object of the name
constexpr std::uint32_t kAccessDenied = 5;  // ERROR_ACCESS_DENIED
}  // namespace

ProbeResult probe_result_of_open(bool opened, std::uint32_t system_error) {
    if (opened) return ProbeResult::exists;
    switch (system_error) {
        case kFileNotFound:
            return ProbeResult::missing;
        case kAccessDenied:  // held by an elevated process: it exists
            return ProbeResult::access_denied;
        default:  // e.g. ERROR_INVALID_HANDLE: another kind of object has the name
            return ProbeResult::failed;
    }
}

}  // namespace korvel::platform
