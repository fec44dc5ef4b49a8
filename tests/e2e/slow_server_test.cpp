// A control folder on a file server that answers slowly or never (tests/e2e/slow_server.py,
// drive N: of the test prefix): the splash window goes on answering, the missing-folder
// message comes after the bound, and every way out works while the folder test is stuck.
// Each test prints the figures it measured ("figure: ..."; scripts/bench-folder.sh
// collects them).
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using namespace drive;

namespace {

// The stand-in holds the mutex for as long as the launcher runs.
const std::wstring kHoldMutex = L"mutex,parent_end";
constexpr wchar_t kSection[] = L"Ostrel Korvel";
// The folder test's bound, as the README promises it.
constexpr double kBoundSeconds = 5.0;
// One look-up of the slow folder: a window that waited on the server would stop answering
// for that long.
constexpr ULONGLONG kSlowLookupMs = 2000;
const std::wstring kMissingCaption = L"Missing Control File";
const std::wstring kSlowFolder = L"N:\\slow\\Control";  // each lookup takes 2 s
const std::wstring kDeadFolder = L"N:\\dead\\Control";  // lookups never answer

double seconds_since(ULONGLONG start) { return (GetTickCount64() - start) / 1000.0; }

// The local time of day in milliseconds, as the support log's lines give it.
unsigned ms_of_day() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return ((t.wHour * 60u + t.wMinute) * 60u + t.wSecond) * 1000u + t.wMilliseconds;
}

// Another program's view of the window: a WM_NULL every 10 ms, each given up to 100 ms to
// be answered. A stretch without an answer runs from one answer to the next (or to now).
class ResponsivenessProbe {
public:
    struct Stretch {
        unsigned began_ms_of_day;
        ULONGLONG length;
    };
    explicit ResponsivenessProbe(HWND window) : window_(window), thread_([this] { run(); }) {}
    ~ResponsivenessProbe() { stop(); }
    // The longest stretch without an answer so far, in milliseconds.
    ULONGLONG longest() const { return longest_; }
    // When the longest stretch ended (GetTickCount64).
    ULONGLONG longest_ended() const { return longest_ended_; }
    ULONGLONG stop() {
        if (thread_.joinable()) {
            stopping_ = true;
            thread_.join();
        }
        return longest_;
    }
    // After stop(): the longest stretch that began at or after `ms_of_day` (local time).
    ULONGLONG longest_after(unsigned ms_of_day) const {
        ULONGLONG longest = 0;
        for (const auto& s : stretches_)
            if (s.began_ms_of_day >= ms_of_day) longest = std::max(longest, s.length);
        return longest;
    }

private:
    void run() {
        ULONGLONG last_answer = GetTickCount64();
        while (!stopping_ && IsWindow(window_)) {
            DWORD_PTR result = 0;
            const bool answered =
                SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &result) != 0;
            const ULONGLONG now = GetTickCount64();
            if (IsWindow(window_)) {
                const ULONGLONG length = now - last_answer;
                if (length > longest_) {
                    longest_ = length;
                    longest_ended_ = now;
                }
                if (answered)
                    stretches_.push_back({ms_of_day() - static_cast<unsigned>(length), length});
            }
            if (answered) last_answer = now;
            Sleep(10);
        }
    }

    HWND window_;
    std::atomic<bool> stopping_{false};
    std::atomic<ULONGLONG> longest_{0};
    std::atomic<ULONGLONG> longest_ended_{0};
    std::vector<Stretch> stretches_;  // read only after stop()
    std::thread thread_;
};

HWND wait_for_message(const Process& process, const std::wstring& caption,
                      std::chrono::milliseconds timeout = kStartTimeout) {
    HWND found = nullptr;
    wait_until(
        [&] {
            const HWND dialog = find_dialog(process.pid());
            if (dialog && Dialog(dialog).caption() == caption) found = dialog;
            return found != nullptr || !process.running();
        },
        timeout, std::chrono::milliseconds(10));
    return found;
}

class SlowServerTest : public E2eTest {
protected:
    void SetUp() override {
        const char* folder = std::getenv("KORVEL_SLOW_SERVER");
        if (!folder) GTEST_SKIP() << "run through ctest: e2e.slow_server mounts the server";
        if (!exists(windows_path(std::string(folder) + "/mounted"))) {
            const std::string why = read_all(windows_path(std::string(folder) + ".why"));
            GTEST_SKIP() << "no slow server: "
                         << (why == "<missing>" ? "the fixture did not run" : why);
        }
        E2eTest::SetUp();
        if (HasFatalFailure()) return;
        add_stand_in();
        create_folders(settings_folder());
        requests_ = windows_path(std::string(folder) + "/requests");
        write_file(requests_, "");
    }

    // Whether the server has been asked to look up `top` ("slow" or "dead") since SetUp.
    bool requested(const std::string& top) const {
        return ("\n" + read_all(requests_)).find("\n" + top + "\n") != std::string::npos;
    }

    // Starts the launcher with `folder` as ControlPath; returns when its splash is up.
    void start(const std::wstring& folder) {
        ASSERT_TRUE(WritePrivateProfileStringW(kSection, L"ControlPath", folder.c_str(),
                                               setup_file().c_str()));
        launcher_ = start_launcher(L"", kHoldMutex);
        ASSERT_TRUE(launcher_);
        splash_ = wait_for_splash_window(launcher_.pid(), launcher_.handle(), kStartTimeout);
        ASSERT_NE(splash_, nullptr) << "no splash window";
        splash_up_ = GetTickCount64();
        probe_ = std::make_unique<ResponsivenessProbe>(splash_);
    }

    // The missing-folder message, timed from the launcher's start.
    HWND wait_for_missing_folder() {
        const HWND message = wait_for_message(launcher_, kMissingCaption);
        if (message)
            std::printf("figure: splash up -> missing-folder message %.2f s; "
                        "longest stretch without an answer meanwhile %llu ms\n",
                        seconds_since(splash_up_), probe_->longest());
        return message;
    }

    void expect_answering_throughout(const char* what) {
        const ULONGLONG longest = probe_->stop();
        std::printf("figure: longest stretch without an answer, whole run (%s) %llu ms", what,
                    longest);
        if (longest > 0)
            std::printf(", ending %.2f s after the splash came up",
                        (probe_->longest_ended() - splash_up_) / 1000.0);
        std::printf("\n");
        // Waiting on the server would stop the window for a whole look-up (or, for the dead
        // folder, the bound); a busy machine may lose a few probes.
        EXPECT_LT(longest, kSlowLookupMs) << "the window stopped answering";
    }

    // The run ends without the accounting program, within `within` of the press.
    void expect_stop_at_once(ULONGLONG pressed, std::chrono::milliseconds within = kExitTimeout) {
        ASSERT_TRUE(ended(launcher_, within));
        std::printf("figure: press -> process gone %.0f ms\n", seconds_since(pressed) * 1000);
        EXPECT_EQ(launcher_.exit_code(), 0u);
        EXPECT_FALSE(exists(record_path())) << "the accounting program was started";
    }

    std::wstring requests_;  // the server's log of look-ups
    ULONGLONG splash_up_ = 0;
    Process launcher_;
    HWND splash_ = nullptr;
    std::unique_ptr<ResponsivenessProbe> probe_;
};

TEST_F(SlowServerTest, ASlowFolderHoldsNothingUp) {
    start(kSlowFolder);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(wait_for_record("show_window", kStartTimeout))
        << "the stand-in was not started; launcher exit code " << launcher_.exit_code();
    EXPECT_TRUE(requested("slow")) << "the slow folder was not tried";
    EXPECT_TRUE(ended(launcher_));
    EXPECT_EQ(launcher_.exit_code(), 0u);
    expect_answering_throughout("2 s folder");
    EXPECT_EQ(read_profile(setup_file(), kSection, L"ControlPath"), kSlowFolder);
    EXPECT_EQ(record().value("cwd"), program_folder());
}

// A client that caches nothing (drive O:, each look-up of "slow" 0.3 s, about nine of them
// for one folder test): once the worker's test has said yes, the window's thread asks the
// server nothing more, so it goes on answering within a poll or two.
TEST_F(SlowServerTest, AfterTheTestSaysYesTheWindowWaitsOnNoLookup) {
    const std::string folder = std::getenv("KORVEL_SLOW_SERVER");
    if (!exists(windows_path(folder + "/mounted-uncached")))
        GTEST_SKIP() << "no uncached server: " << read_all(windows_path(folder + "/log-uncached"));
    const std::wstring uncached = L"O:\\slow\\Control";
    start(uncached);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(wait_for_record("show_window", kStartTimeout))
        << "the stand-in was not started; launcher exit code " << launcher_.exit_code();
    EXPECT_TRUE(ended(launcher_));
    EXPECT_EQ(launcher_.exit_code(), 0u);
    probe_->stop();
    // When the worker said yes, by the support log's clock (the same local time).
    const std::string log = read_all(settings_folder() + L"\\Korvel.log");
    const auto at = log.rfind("Control folder can be entered: O:");
    ASSERT_NE(at, std::string::npos) << log;
    const auto line = log.rfind("\n", at) + 1;
    const unsigned h = std::stoi(log.substr(line + 11, 2)), m = std::stoi(log.substr(line + 14, 2)),
                   sec = std::stoi(log.substr(line + 17, 2)), ms = std::stoi(log.substr(line + 20, 3));
    const unsigned yes_at = ((h * 60 + m) * 60 + sec) * 1000 + ms;
    std::printf("figure: uncached 0.3 s server: splash up -> launcher gone %.2f s; longest stretch "
                "without an answer begun after the test said yes %llu ms (whole run %llu ms)\n",
                seconds_since(splash_up_), probe_->longest_after(yes_at), probe_->longest());
    // No bound is asserted: during the test itself wine's server, which opens files for
    // every process, waits on each look-up too, and the window's messages with it.
    EXPECT_EQ(read_profile(setup_file(), kSection, L"ControlPath"), uncached);
    EXPECT_EQ(record().value("cwd"), program_folder());
}

// The dead folder's message, then each answer while the first test is still stuck.
TEST_F(SlowServerTest, ADeadFolderIsMissingAfterTheBound) {
    for (const char* answer : {"&Close Program", "&Retry", "&Work Offline"}) {
        SCOPED_TRACE(std::string(answer + 1));
        if (std::string(answer) != "&Close Program") {
            TearDown();
            SetUp();
        }
        if (std::string(answer) == "&Work Offline")
            write_file(program_folder() + L"\\control.dat", "local");
        start(kDeadFolder);
        if (HasFatalFailure()) return;
        const HWND message = wait_for_missing_folder();
        ASSERT_NE(message, nullptr) << "no message; exit code " << launcher_.exit_code();
        // After the bound, not before (the steps before the test take a moment), and after
        // one bound, not two.
        const double at = seconds_since(splash_up_);
        EXPECT_GE(at, kBoundSeconds - 0.5);
        EXPECT_LT(at, 2 * kBoundSeconds);
        const std::wstring w_answer(answer, answer + std::strlen(answer));
        const ULONGLONG pressed = GetTickCount64();
        ASSERT_TRUE(Dialog(message).press(w_answer));
        if (w_answer == L"&Close Program") {
            expect_stop_at_once(pressed);
        } else if (w_answer == L"&Retry") {
            // A fresh test, with the same bound; the pressed message may linger a moment.
            wait_until([&] { return !IsWindow(message) || !IsWindowVisible(message); }, 5s);
            const HWND again = wait_for_message(launcher_, kMissingCaption);
            ASSERT_NE(again, nullptr);
            EXPECT_GE(seconds_since(pressed), kBoundSeconds - 0.5);
            std::printf("figure: retry -> missing-folder message %.2f s; longest stretch "
                        "without an answer from the splash on %llu ms over %.1f s\n",
                        seconds_since(pressed), probe_->longest(), seconds_since(splash_up_));
            ASSERT_TRUE(Dialog(again).press(L"&Close Program"));
            expect_stop_at_once(GetTickCount64());
        } else {
            EXPECT_TRUE(wait_for_record("show_window", kStartTimeout)) << "not started";
            EXPECT_TRUE(ended(launcher_)) << "a stuck folder test held up the end";
            EXPECT_EQ(launcher_.exit_code(), 0u);
            EXPECT_EQ(read_profile(setup_file(), kSection, L"TempControlPath"), program_folder());
            EXPECT_EQ(record().value("cwd"), program_folder());
        }
        expect_answering_throughout("dead folder");
    }
}

TEST_F(SlowServerTest, TheCloseControlEndsTheRunWhileTheTestIsPending) {
    start(kDeadFolder);
    if (HasFatalFailure()) return;
    // The test is pending once its look-up has reached the server, which never answers it.
    ASSERT_TRUE(wait_until([&] { return requested("dead"); }, kStartTimeout))
        << "the dead folder was never tried";
    ASSERT_TRUE(launcher_.running());
    EXPECT_EQ(find_dialog(launcher_.pid()), nullptr);
    std::printf("figure: longest stretch without an answer while the test is pending (%.1f s) "
                "%llu ms\n", seconds_since(splash_up_), probe_->longest());
    const ULONGLONG pressed = GetTickCount64();
    // What the window's close control does when clicked. The run ends without waiting out
    // the test: well before the bound would be over.
    ASSERT_TRUE(PostMessageW(splash_, WM_SYSCOMMAND, SC_CLOSE, 0));
    expect_stop_at_once(pressed, std::chrono::milliseconds(4000));
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"Selector"), L"<missing>");
}

}  // namespace
}  // namespace korvel::e2e
