// What the mutex probe makes of the system's answer to its open. Under wine every open of a
// mutex that exists succeeds, whatever its access list, so the answer an elevated program's
// mutex gives on Windows (access denied) is checked here.
#include "platform/mutex_probe.h"

#include <gtest/gtest.h>

#include "handover/handover_wait.h"

namespace korvel::platform {
namespace {

TEST(MutexProbeResult, TellsEachAnswerOfTheOpenApart) {
    const struct {
        const char* what;
        bool opened;
        std::uint32_t error;
        ProbeResult result;
    } cases[] = {
        {"opened", true, 0, ProbeResult::exists},
        {"ERROR_FILE_NOT_FOUND: no object of the name", false, 2, ProbeResult::missing},
        {"ERROR_ACCESS_DENIED: an elevated program's mutex", false, 5, ProbeResult::access_denied},
        {"ERROR_INVALID_HANDLE: an event of the name", false, 6, ProbeResult::failed},
        {"ERROR_PATH_NOT_FOUND: a bad name", false, 3, ProbeResult::failed},
        {"no error told", false, 0, ProbeResult::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(probe_result_of_open(c.opened, c.error), c.result);
    }
}

// The wait ends for a program that runs elevated as for any other: a mutex that may not be
// opened exists.
TEST(MutexProbeResult, AMutexThatMayNotBeOpenedIsTheProgramRunning) {
    EXPECT_TRUE(handover::is_running(probe_result_of_open(false, 5)));
    EXPECT_FALSE(handover::is_running(probe_result_of_open(false, 2)));
    EXPECT_FALSE(handover::is_running(probe_result_of_open(false, 6)));
}

}  // namespace
}  // namespace korvel::platform
