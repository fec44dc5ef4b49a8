// The support log's writer against the real file system: where the lines go, in what
// form, the bound, a log held by another process, and writers that append at once.
#include "platform/win32/system/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/win32/scope_exit.h"
#include "platform/win32/unique_any.h"
#include "test_support.h"

namespace korvel::win32 {
namespace {

using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// Splits at CR LF and drops the separators. For "a\r\nb\r\n" start moves from 0 to 3 to 6, the
// size, giving two lines. An unfinished tail is not returned but fails the check, and a lone LF
// stays inside its line.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, bytes.size()) << "the log does not end with a whole line";
    return lines;
}

TEST(Win32Log, WritesUtf8LinesInTheSettingsFolderEarlyLinesIncluded) {
    TempFolder folder;
    {
        Win32Log log;
        // There is no file yet, so the log has to keep this line and put it out once open_in has
        // found one, ahead of later lines.
        log.write(L"before the folder is known");
        log.open_in(folder.path());
        log.write(L"\u03a9mega \u00a9 \u4e2d");
        EXPECT_EQ(log.path(), folder / L"Korvel.log");
    }
    // Read only after the block above has destroyed the log, so its handle is closed by now.
    const auto bytes = read_bytes(folder / L"Korvel.log");
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->substr(0, 3), "\xEF\xBB\xBF") << "a byte-order mark";
    const auto lines = lines_of(*bytes);
    ASSERT_EQ(lines.size(), 2u);
    // Local to this process: the number in brackets must be its own process id, which is how lines
    // of several launchers in one log are told apart.
    const std::regex prefix(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)" +
                            std::to_string(GetCurrentProcessId()) + R"(\] .*)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, prefix)) << line;
    EXPECT_NE(lines[0].find("] before the folder is known"), std::string::npos);
    // The expected bytes are spelled out so that the source file's encoding plays no part: U+03A9
    // becomes CE A9, for example.
    EXPECT_NE(lines[1].find("] \xCE\xA9mega \xC2\xA9 \xE4\xB8\xAD"), std::string::npos);
}

TEST(Win32Log, UsesTheTemporaryFolderWhenTheSettingsFolderIsNoFolder) {
    TempFolder folder;
    write_bytes(folder / L"Ostrel", "a file where the folder should be");
    Win32Log log;
    log.open_in(folder / L"Ostrel");
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, temp), 0u);
    // GetTempPathW ends its result with a backslash, so the name is appended directly.
    EXPECT_EQ(log.path(), std::wstring(temp) + L"Korvel.log");
    EXPECT_EQ(read_bytes(folder / L"Ostrel"), "a file where the folder should be");
    (void)DeleteFileW((std::wstring(temp) + L"Korvel.log").c_str());  // shared by every test
}

TEST(Win32Log, SetsAsideALogOfOneMebibyteOrMore) {
    // The bound is inclusive: 1048575 bytes are kept and appended to, 1048576 are set aside.
    const struct {
        std::size_t size;
        bool set_aside;
    } cases[] = {{1024 * 1024 - 1, false}, {1024 * 1024, true}, {1536 * 1024, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempFolder folder;
        const std::string old_log(c.size, 'x');
        write_bytes(folder / L"Korvel.log", old_log);
        // An older set-aside log is already there, so setting aside has to replace it, and only
        // then.
        write_bytes(folder / L"Korvel.old.log", "an older one");
        {
            Win32Log log;
            log.open_in(folder.path());
            log.write(L"new");
        }
        const auto now = read_bytes(folder / L"Korvel.log");
        const auto aside = read_bytes(folder / L"Korvel.old.log");
        ASSERT_TRUE(now && aside);
        if (c.set_aside) {
            EXPECT_EQ(*aside, old_log);
            EXPECT_EQ(lines_of(*now).size(), 1u);
        } else {
            EXPECT_EQ(*aside, "an older one");
            // Below the bound the old bytes stay in front and the new line follows them.
            EXPECT_EQ(now->substr(0, c.size), old_log);
            EXPECT_GT(now->size(), c.size);
        }
    }
}

TEST(Win32Log, ALogHeldWithoutSharingIsNotWrittenAndNothingFails) {
    TempFolder folder;
    // One size on each side of the bound, so that both ways of opening meet the lock: appending to
    // the log and setting it aside first.
    for (const std::size_t size : {std::size_t{10}, std::size_t{1536 * 1024}}) {
        SCOPED_TRACE(size);
        write_bytes(folder / L"Korvel.log", std::string(size, 'h'));
        {
            // Share mode 0 refuses every other open for reading, writing or deleting, and with it
            // a rename.
            const unique_file held(CreateFileW((folder / L"Korvel.log").c_str(), GENERIC_READ, 0,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(held);
            Win32Log log;
            log.write(L"early");
            log.open_in(folder.path());
            log.write(L"late");
            // An empty path means that no log is open; a locked file does not send the lines to
            // the temporary folder.
            EXPECT_EQ(log.path(), L"");
        }
        // Possible only now that the exclusive handle is closed.
        EXPECT_EQ(read_bytes(folder / L"Korvel.log"), std::string(size, 'h'));
        EXPECT_FALSE(read_bytes(folder / L"Korvel.old.log"));
    }
}

TEST(Win32Log, WritersAtOnceAppendWholeLines) {
    TempFolder folder;
    // Two logs on one file, each with its own handle. If either wrote at a remembered position
    // rather than at the current end, it would overwrite the other's lines.
    Win32Log first, second;
    first.open_in(folder.path());
    second.open_in(folder.path());
    const std::wstring long_text(300, L'y');
    for (int i = 0; i < 500; ++i) {
        first.write(L"first " + std::to_wstring(i));
        second.write(L"second " + std::to_wstring(i) + L" " + long_text);
    }
    const auto bytes = read_bytes(folder / L"Korvel.log");
    ASSERT_TRUE(bytes);
    const auto lines = lines_of(*bytes);
    ASSERT_EQ(lines.size(), 1000u);
    int firsts = 0;
    for (const auto& line : lines) {
        // The bracket that closes the process id is part of the search, so the word is matched
        // only at the start of the text.
        const bool is_first = line.find("] first ") != std::string::npos;
        firsts += is_first;
        if (!is_first) {
            EXPECT_NE(line.find("] second "), std::string::npos) << line;
            // The 300 letters must be the unbroken end of the line; a line cut or mixed with
            // another would fail.
            EXPECT_EQ(line.substr(line.size() - 300), std::string(300, 'y'));
        }
    }
    EXPECT_EQ(firsts, 500);
}

// A launcher still running keeps its log: another one that finds it grown past the bound
// appends to it rather than rename it, so the first one's later lines are not lost in the
// old log, and the old log keeps its history.
TEST(Win32Log, ALogInUseIsAppendedToNotSetAside) {
    TempFolder folder;
    // Ten bytes short of the bound, so running opens it for appending and its first line pushes it
    // over before next arrives.
    const std::string history(1024 * 1024 - 10, 'h');
    write_bytes(folder / L"Korvel.log", history);
    write_bytes(folder / L"Korvel.old.log", "an older one");
    {
        Win32Log running;
        running.open_in(folder.path());
        running.write(L"running: its first line takes the log past the bound");
        Win32Log next;
        next.open_in(folder.path());
        next.write(L"next");
        running.write(L"running: last");
        EXPECT_EQ(next.path(), folder / L"Korvel.log");
    }
    EXPECT_EQ(read_bytes(folder / L"Korvel.old.log"), "an older one");
    const auto now = read_bytes(folder / L"Korvel.log");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->substr(0, history.size()), history);
    // The history has no line ends, so it is cut off here; otherwise it would run into the first
    // line.
    const auto lines = lines_of(now->substr(history.size()));
    ASSERT_EQ(lines.size(), 3u);
    // The line written after next opened the log is still in Korvel.log, in third place, so
    // running's handle was not carried off by a rename.
    EXPECT_NE(lines[2].find("] running: last"), std::string::npos);
}

// Launchers started at once (separate processes, each keeping its log open until all have
// written) against a log just under and just over the bound: one sets the log aside at
// most, the old log holds exactly the history, and every line of every launcher is in
// Korvel.log, whole and in its launcher's order.
TEST(Win32Log, LaunchersStartedAtOnceShareTheLog) {
    constexpr int kLaunchers = 6, kLines = 100;
    for (const std::size_t size : {std::size_t{1024 * 1024 - 64}, std::size_t{1024 * 1024 + 64}}) {
        SCOPED_TRACE(size);
        const bool over = size >= 1024 * 1024;
        TempFolder folder;
        std::string history;
        // Whole lines are added until the size is reached, which overshoots by at most 14 bytes.
        // The 64 bytes of margin keep the smaller history under the bound.
        for (int k = 0; history.size() < size; ++k) history += "history " + std::to_string(k) + "\r\n";
        write_bytes(folder / L"Korvel.log", history);
        write_bytes(folder / L"Korvel.old.log", "an older one");

        // Names of kernel objects are shared across the session. The process id and the size keep
        // this round apart from other runs and from the round before.
        const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(size);
        const unique_handle ready(CreateSemaphoreW(nullptr, 0, kLaunchers,
                                                   (L"korvel-log-ready-" + tag).c_str()));
        // Manual reset, so one SetEvent releases all helpers and also those that come to wait
        // later.
        const unique_handle go(CreateEventW(nullptr, TRUE, FALSE, (L"korvel-log-go-" + tag).c_str()));
        const unique_handle written(CreateSemaphoreW(nullptr, 0, kLaunchers,
                                                     (L"korvel-log-written-" + tag).c_str()));
        const unique_handle finish(
            CreateEventW(nullptr, TRUE, FALSE, (L"korvel-log-finish-" + tag).c_str()));
        ASSERT_TRUE(ready && go && written && finish);
        // Whatever happens below, the helpers are let go.
        const scope_exit let_go([&] {
            (void)SetEvent(go.get());
            (void)SetEvent(finish.get());
        });

        // The helper program is expected beside the test program.
        const std::wstring helper = test::own_folder() + L"\\korvel_log_writer.exe";
        std::vector<unique_handle> launchers;
        for (int id = 0; id < kLaunchers; ++id) {
            std::wstring command = L"\"" + helper + L"\" \"" + folder.path() + L"\" " +
                                   std::to_wstring(id) + L" " + std::to_wstring(kLines) + L" " + tag;
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION info{};
            // CreateProcessW may write to its command line, hence the mutable buffer from data().
            ASSERT_TRUE(CreateProcessW(helper.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                       nullptr, nullptr, &startup, &info))
                << GetLastError();
            CloseHandle(info.hThread);
            // From here the process handle is owned by the vector and closes with it.
            launchers.emplace_back(info.hProcess);
        }
        for (int id = 0; id < kLaunchers; ++id)
            ASSERT_EQ(WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0) << "not ready";
        // Set only after six ready signals, so that the launchers open the log as nearly together
        // as possible.
        ASSERT_TRUE(SetEvent(go.get()));
        for (int id = 0; id < kLaunchers; ++id)
            ASSERT_EQ(WaitForSingleObject(written.get(), 60000), WAIT_OBJECT_0) << "not written";
        // Until this point each launcher keeps its log open, so a late opener always meets a log
        // in use.
        ASSERT_TRUE(SetEvent(finish.get()));
        for (const auto& launcher : launchers) {
            ASSERT_EQ(WaitForSingleObject(launcher.get(), 60000), WAIT_OBJECT_0);
            // A value no successful helper returns, so a failed query cannot pass for exit code 0.
            DWORD code = 99;
            EXPECT_TRUE(GetExitCodeProcess(launcher.get(), &code));
            EXPECT_EQ(code, 0u);
        }

        const auto aside = read_bytes(folder / L"Korvel.old.log");
        const auto now = read_bytes(folder / L"Korvel.log");
        ASSERT_TRUE(aside && now);
        // Above the bound the old log must be exactly the history: a second rename would have put
        // new lines there instead.
        EXPECT_EQ(*aside, over ? history : std::string("an older one"));
        std::string added = *now;
        if (!over) {
            ASSERT_EQ(now->substr(0, history.size()), history) << "the history was not kept";
            added = now->substr(history.size());
        }
        const auto lines = lines_of(added);
        EXPECT_EQ(lines.size(), std::size_t{kLaunchers * kLines});
        // For each launcher, the number its next line must carry.
        std::vector<int> next(kLaunchers, 0);
        for (const auto& line : lines) {
            std::smatch match;
            ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(\] launcher (\d+) line (\d+)$)")))
                << line;
            const int id = std::stoi(match[1]), k = std::stoi(match[2]);
            // Has to stop the test, because id is used as an index just below.
            ASSERT_LT(id, kLaunchers);
            EXPECT_EQ(k, next[id]) << "launcher " << id << " lost or reordered a line";
            // Continues from the line found, not the one expected, so one lost line is reported
            // once and not for all that follow.
            next[id] = k + 1;
        }
        // Lines missing at a launcher's end leave no gap to notice above; only the final count
        // shows them.
        for (int id = 0; id < kLaunchers; ++id) EXPECT_EQ(next[id], kLines) << "launcher " << id;
    }
}

// Milliseconds since this process started, by the system's clock and its own record of the
// start: a reference apart from the log's own count.
std::uint64_t ms_since_process_start() {
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    EXPECT_TRUE(GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user));
    GetSystemTimeAsFileTime(&now);
    const auto number = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (number(now) - number(created)) / 10000;
}

TEST(Win32Log, CountsTheTimeSinceTheProcessStarted) {
    // Each count lies between the reference taken before it and the one taken after, give
    // or take the steps the two clocks move in (about 16 ms; wine updates the tick count
    // late): at the log's making and again later, so a count that stood still, or ran from
    // the log's making or the system's start, shows.
    constexpr std::uint64_t kClockSteps = 100;
    Win32Log log;
    for (int look = 0; look < 2; ++look) {
        SCOPED_TRACE(look == 0 ? "when the log is made" : "later");
        if (look == 1) Sleep(4 * kClockSteps);  // the later look is past the clocks' steps
        const std::uint64_t before = ms_since_process_start();
        const std::uint64_t counted = log.elapsed_ms();
        const std::uint64_t after = ms_since_process_start();
        EXPECT_GE(counted + kClockSteps, before);
        EXPECT_LE(counted, after + kClockSteps);
    }
}

}  // namespace
}  // namespace korvel::win32
