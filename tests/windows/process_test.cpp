#include "platform/win32/system/process.h"

#include <gtest/gtest.h>

#include "platform/win32/text_conversion.h"
#include "platform/win32/unique_any.h"
#include "test_support.h"

namespace korvel::win32 {
namespace {

using test::TempFolder;

struct Echo {
    std::wstring command_line;
    std::wstring module;
    std::wstring current_directory;
};

// What the echo helper recorded (see echo_helper.cpp).
std::optional<Echo> echo_record(const std::wstring& path) {
    if (!test::wait_for_file(path)) return std::nullopt;
    const auto bytes = test::read_bytes(path);
    if (!bytes) return std::nullopt;
    const std::wstring text = test::widen(*bytes);
    Echo echo;
    std::wstring* fields[] = {&echo.command_line, &echo.module, &echo.current_directory};
    std::size_t start = 0;
    for (auto* field : fields) {
        const auto end = text.find(L'\n', start);
        if (end == std::wstring::npos) return std::nullopt;
        *field = text.substr(start, end - start);
        start = end + 1;
    }
    return echo;
}

std::wstring folder_of(const std::wstring& path) {
    return path.substr(0, path.find_last_of(L'\\'));
}

class ProcessStarterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetEnvironmentVariableW(L"KORVEL_ECHO_OUT", out.c_str()));
        ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    }
    void TearDown() override { SetEnvironmentVariableW(L"KORVEL_ECHO_OUT", nullptr); }

    TempFolder dir;
    std::wstring out = dir / L"echo.txt";
    Win32ProcessStarter starter;
};

TEST_F(ProcessStarterTest, TheCopyBesideTheLauncherComesBeforeTheCurrentDirectory) {
    // One copy beside this executable (the build puts it there), one in the current folder.
    const auto beside = test::own_folder() + L"\\korvel_echo.exe";
    ASSERT_TRUE(CopyFileW(beside.c_str(), (dir / L"korvel_echo.exe").c_str(), FALSE));

    const auto result = starter.start(L"korvel_echo.exe", L"V=Korvel U=y P=x /C");
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.error, 0u);
    const auto echo = echo_record(out);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->command_line, L"\"korvel_echo.exe\" V=Korvel U=y P=x /C");
    EXPECT_EQ(folder_of(echo->module), test::own_folder());
    // The current directory and the environment (which named the record) are inherited.
    EXPECT_EQ(echo->current_directory, dir.path());
}

TEST_F(ProcessStarterTest, TheCurrentDirectoryIsSearchedNext) {
    const auto beside = test::own_folder() + L"\\korvel_echo.exe";
    ASSERT_TRUE(CopyFileW(beside.c_str(), (dir / L"Echo Here.exe").c_str(), FALSE));

    // Blanks around the arguments are dropped; none gives no trailing blank.
    EXPECT_TRUE(starter.start(L"Echo Here.exe", L"").started);
    auto echo = echo_record(out);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->command_line, L"\"Echo Here.exe\"");
    EXPECT_EQ(folder_of(echo->module), dir.path());

    DeleteFileW(out.c_str());
    EXPECT_TRUE(starter.start(L"Echo Here.exe", L"  V=Korvel  ").started);
    echo = echo_record(out);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->command_line, L"\"Echo Here.exe\" V=Korvel");
}

TEST_F(ProcessStarterTest, AProgramThatCannotBeStartedReportsTheSystemsError) {
    auto result = starter.start(L"korvel_no_such_program.exe", L"V=Korvel");
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(result.elevation_declined);

    // A folder of the program's name passes an existence test but cannot run.
    ASSERT_TRUE(CreateDirectoryW((dir / L"korvel_folder.exe").c_str(), nullptr));
    result = starter.start(L"korvel_folder.exe", L"V=Korvel");
    EXPECT_FALSE(result.started);
    EXPECT_NE(result.error, 0u);
    EXPECT_FALSE(result.elevation_declined);
}

std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

// The elevation retry hands the shell the file that resolve_program names; it must be the
// one the process start ran, wherever copies of the name lie.
TEST_F(ProcessStarterTest, ResolvesTheFileTheProcessStartRuns) {
    const auto original = test::own_folder() + L"\\korvel_echo.exe";
    const auto beside = test::own_folder() + L"\\korvel_echo_twin.exe";
    ASSERT_TRUE(CopyFileW(original.c_str(), beside.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(original.c_str(), (dir / L"korvel_echo_twin.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(original.c_str(), (dir / L"Echo Here.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryW((dir / L"Echo Folder.exe").c_str(), nullptr));

    struct Case {
        const wchar_t* name;
        std::wstring expected;
    };
    for (const Case& c : {Case{L"korvel_echo_twin.exe", beside},  // own folder first
                          Case{L"Echo Here.exe", dir / L"Echo Here.exe"},
                          Case{L"Echo Here", dir / L"Echo Here.exe"}}) {
        SCOPED_TRACE(to_utf8(c.name));
        const auto resolved = resolve_program(c.name);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(lower(*resolved), lower(c.expected));

        DeleteFileW(out.c_str());
        ASSERT_TRUE(starter.start(c.name, L"V=Korvel").started);
        const auto echo = echo_record(out);
        ASSERT_TRUE(echo);
        EXPECT_EQ(lower(echo->module), lower(*resolved));
    }
    DeleteFileW(beside.c_str());

    // Then the system folder; a folder of the name, or no file at all, is nothing to start.
    wchar_t system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    EXPECT_EQ(lower(resolve_program(L"notepad.exe").value_or(L"")),
              lower(std::wstring(system) + L"\\notepad.exe"));
    EXPECT_FALSE(resolve_program(L"Echo Folder.exe"));
    EXPECT_FALSE(resolve_program(L"korvel_no_such_program.exe"));
}

// The system's time in milliseconds, the clock the end's time is told by.
std::uint64_t system_ms() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return ((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime) / 10000;
}

// The started process is kept: the hand-over wait sees it run, then end with its code,
// and learns how long ago it ended.
TEST_F(ProcessStarterTest, KeepsTheProcessToSeeItEnd) {
    const std::wstring gate_name = L"korvel-echo-gate-" + std::to_wstring(GetCurrentProcessId());
    const unique_handle gate(CreateEventW(nullptr, TRUE, FALSE, gate_name.c_str()));
    ASSERT_TRUE(gate);
    ASSERT_TRUE(SetEnvironmentVariableW(L"KORVEL_ECHO_WAIT_FOR", gate_name.c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"KORVEL_ECHO_EXIT_CODE", L"3221225477"));  // 0xC0000005
    const auto result = starter.start(L"korvel_echo.exe", L"V=Korvel");
    SetEnvironmentVariableW(L"KORVEL_ECHO_WAIT_FOR", nullptr);
    SetEnvironmentVariableW(L"KORVEL_ECHO_EXIT_CODE", nullptr);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.through_shell);
    ASSERT_NE(result.process, nullptr);
    EXPECT_FALSE(result.process->end()) << "ended while it waits for its gate";

    const std::uint64_t let_go = system_ms();
    ASSERT_TRUE(SetEvent(gate.get()));
    std::optional<platform::ProcessEnd> end;
    // Generous: a process start and end on a loaded machine.
    for (int i = 0; i < 300 && !end; ++i, Sleep(100)) end = result.process->end();
    ASSERT_TRUE(end) << "not ended after 30 s";
    const std::uint64_t seen = system_ms();
    EXPECT_EQ(end->exit_code, std::optional<std::uint32_t>(0xC0000005u));
    // The time of the end is the system's, not that of the question: it ended after it was
    // let go, and before it was seen ended, however long the questions take. The allowance
    // is for the steps the system's clock moves in.
    constexpr std::uint64_t kClockSteps = 50;
    EXPECT_LE(end->ms_ago, seen - let_go + kClockSteps);
    Sleep(600);  // the next question comes well after the end
    const std::uint64_t asked = system_ms();
    const auto later = result.process->end();
    ASSERT_TRUE(later);
    EXPECT_GE(later->ms_ago + kClockSteps, asked - seen);
    EXPECT_LE(later->ms_ago, system_ms() - let_go + kClockSteps);
}

TEST(DescribeErrorTest, GivesTheSystemsTextOrTheNumber) {
    Win32ProcessStarter starter;
    for (const DWORD error :
         {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{740}}) {
        const auto text = starter.describe_error(error);
        SCOPED_TRACE(testing::Message() << error << ": " << text);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_last_of(L"\r\n"), std::wstring::npos);
        EXPECT_NE(text.back(), L' ');
    }
    EXPECT_NE(starter.describe_error(0x2345ABCD).find(L"591768525"), std::wstring::npos);
}

}  // namespace
}  // namespace korvel::win32
