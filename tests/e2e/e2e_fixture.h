#pragma once
// The set-up every end-to-end test shares: a fresh program folder whose path has long
// names with blanks, holding the built Korvel.exe (and, when asked, the stand-in
// Mercat.exe); no settings folder; no launcher or stand-in left from an earlier test.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "harness.h"

namespace korvel::e2e {

using namespace std::chrono_literals;

// Generous: wine on a busy shared machine. A test that waits this long has failed.
constexpr auto kStartTimeout = 20s;
constexpr auto kExitTimeout = 20s;

// Success when `process` ends within the timeout; else a failure that tells what it shows.
::testing::AssertionResult ended(const Process& process,
                                 std::chrono::milliseconds timeout = kExitTimeout);

// The stand-in's "gate" step waits until the test opens this, when it has seen what it
// waits for; closed while it lives.
class StandInGate {
public:
    StandInGate();
    explicit operator bool() const { return static_cast<bool>(event_); }
    void open() const;

private:
    win32::unique_handle event_;
};

// Names parameterised tests after their case's `name`.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class E2eTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void add_stand_in() const;
    // Starts the program folder's Korvel.exe there with `switches`; the stand-in follows
    // `plan` (its own default when empty) and writes its record to record_path().
    Process start_launcher(const std::wstring& switches, const std::wstring& plan = L"") const;
    // The same for the Korvel.exe of another program folder, started there.
    Process start_launcher_in(const std::wstring& folder, const std::wstring& switches,
                              const std::wstring& plan = L"") const;
    StandInRecord record() const { return StandInRecord::read(record_path()); }
    // Waits until the stand-in has recorded `key`; false on timeout.
    bool wait_for_record(const std::string& key, std::chrono::milliseconds timeout) const;

    const std::wstring& program_folder() const { return program_folder_; }
    std::wstring record_path() const { return scratch_ + L"\\stand-in record.txt"; }
    // Where a failing test leaves screenshots for a person to look at.
    std::wstring artifact_path(const std::wstring& name) const;

private:
    std::wstring scratch_;
    std::wstring program_folder_;
};

// The launcher with its splash window up and nothing revealed: held by the
// missing-program message (a program folder without Mercat.exe), which is moved out of
// the way. The message is modal, so the window is disabled but drawn as at open.
class HeldSplashTest : public E2eTest {
protected:
    void open_held_by_message();

    Process launcher_;
    HWND splash_ = nullptr;
};

// The launcher waiting for the hand-over: the stand-in never signals.
class WaitingLauncherTest : public E2eTest {
protected:
    // Starts the launcher and waits for its splash window.
    void start_waiting();
    // start_waiting(), then waits until the launcher has started the stand-in.
    void open_waiting();
    // After the user's or the system's request: the launcher closes without asking
    // anything and leaves the accounting program alone.
    void expect_closed_without_asking();

    Process launcher_;
    HWND splash_ = nullptr;
};

}  // namespace korvel::e2e
