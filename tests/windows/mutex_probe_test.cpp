/*
 * Checks Win32MutexProbe against real named kernel objects that the tests make themselves. A free
 * name must come back as missing, a live mutex as exists, an object of another kind as failed, and
 * a mutex whose access list refuses the open as access_denied. A unique_handle holds each object,
 * so its name is free again once that handle closes.
 */
#include "platform/win32/system/mutex_probe.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include "platform/win32/unique_any.h"

namespace korvel::win32 {
namespace {

using platform::ProbeResult;

// The process id keeps test programs that run at once from meeting each other's objects: in
// process 4321 the stem Korvel_Test_Mutex gives Korvel_Test_Mutex_4321. Tests in one process are
// kept apart by their stems alone.
std::wstring unique_name(const wchar_t* stem) {
    return std::wstring(stem) + L"_" + std::to_wstring(GetCurrentProcessId());
}

TEST(MutexProbeTest, FindsAnExistingMutex) {
    const auto name = unique_name(L"Korvel_Test_Mutex");
    Win32MutexProbe probe;
    EXPECT_EQ(probe.probe(name), ProbeResult::missing);
    {
        const unique_handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
        ASSERT_TRUE(mutex);
        EXPECT_EQ(probe.probe(name), ProbeResult::exists);
        EXPECT_EQ(probe.probe(name), ProbeResult::exists);  // the probe held nothing
    }
    // A named mutex goes with its last handle. Had a probe above kept one open, the name would
    // still exist here.
    EXPECT_EQ(probe.probe(name), ProbeResult::missing);
    // Names are case-sensitive.
    const unique_handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    EXPECT_EQ(probe.probe(L"korvel_test_mutex_" + std::to_wstring(GetCurrentProcessId())),
              ProbeResult::missing);
}

TEST(MutexProbeTest, ProbingNeverCreatesTheMutex) {
    const auto name = unique_name(L"Korvel_Test_Never_Created");
    Win32MutexProbe probe;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.probe(name), ProbeResult::missing);
    // Another program that detects itself with CreateMutex must see a fresh mutex.
    const unique_handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
    // Read before the assertion, which may make calls that change the last error. The handle alone
    // would not tell, as CreateMutexW also succeeds on a mutex that exists.
    const DWORD error = GetLastError();
    ASSERT_TRUE(mutex);
    EXPECT_NE(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(MutexProbeTest, AnotherKindOfObjectWithTheNameIsAFailedProbe) {
    const auto name = unique_name(L"Korvel_Test_Event");
    // Events and mutexes share one namespace, so the name is taken, yet it cannot be opened as a
    // mutex.
    const unique_handle event(CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(event);
    EXPECT_EQ(Win32MutexProbe().probe(name), ProbeResult::failed);
}

bool under_wine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TEST(MutexProbeTest, AMutexThatMayNotBeOpenedIsReportedAsAccessDenied) {
    // The host's MutexProbeResult tests check what the probe makes of access denied.
    if (under_wine()) GTEST_SKIP() << "wine opens named mutexes whatever their access list";
    // Everyone is denied everything, as a normal program is denied the mutex of an
    // elevated one.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(D;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const auto name = unique_name(L"Korvel_Test_Denied");
    // The creator gets its handle whatever the new access list says; the list counts from the next
    // open, which is the probe's.
    const unique_handle mutex(CreateMutexW(&attributes, FALSE, name.c_str()));
    // The mutex has its own copy of the descriptor by now, and the conversion above allocated this
    // one for LocalFree.
    LocalFree(descriptor);
    ASSERT_TRUE(mutex);
    EXPECT_EQ(Win32MutexProbe().probe(name), ProbeResult::access_denied);
}

}  // namespace
}  // namespace korvel::win32
