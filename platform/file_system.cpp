// The decisions the logic takes from what the file system reports.
#include "platform/file_system.h"

namespace korvel::platform {

bool refused_for_now(std::uint32_t system_error) {
    return system_error == error::sharing_violation || system_error == error::access_denied ||
           system_error == error::lock_violation;
}

bool not_there(std::uint32_t system_error) {
    return system_error == error::file_not_found || system_error == error::path_not_found;
}

bool on_one_volume(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    return a && b && *a != 0 && *a == *b;
}

bool on_other_volumes(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
    return a && b && *a != 0 && *b != 0 && *a != *b;
}

}  // namespace korvel::platform
