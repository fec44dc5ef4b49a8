// The support log as a helper finds it after a real run: what a normal run and an update
// say, the bound, and a log that another process holds.
#include "e2e_fixture.h"

namespace korvel::e2e {

namespace {

std::wstring log_path() { return settings_folder() + L"\\Korvel.log"; }

class SupportLog : public E2eTest {
protected:
    // The launcher's log as text (it is UTF-8).
    static std::wstring log_text() { return win32::from_utf8(read_all(log_path())); }

    // Runs the launcher with `switches` until the stand-in holds the mutex and the
    // launcher has closed. The stand-in holds it for as long as the launcher runs.
    DWORD run_to_the_end(const std::wstring& switches) const {
        Process launcher = start_launcher(switches, L"sleep:300,mutex,parent_end");
        EXPECT_TRUE(launcher);
        if (!launcher) return 0;
        EXPECT_TRUE(wait_for_record("show_window", kStartTimeout))
            << "the stand-in was not started";
        EXPECT_TRUE(ended(launcher));
        EXPECT_EQ(launcher.exit_code(), 0u);
        return launcher.pid();
    }
};

// Each line: the time, the process id, the text; CR LF at the end.
std::vector<std::wstring> lines_of(const std::wstring& text, DWORD pid) {
    std::vector<std::wstring> lines;
    // For process 1234 the tag is " [1234] ", 8 characters. It stands right after the 23
    // characters of the time, so the text begins at position 31.
    const std::wstring tag = L" [" + std::to_wstring(pid) + L"] ";
    std::size_t start = 0;
    // Takes only lines closed by CR LF; an unfinished last line is left out.
    for (auto end = text.find(L"\r\n"); end != std::wstring::npos;
         end = text.find(L"\r\n", start)) {
        const std::wstring line = text.substr(start, end - start);
        // The length is tested first because compare() throws when its start lies beyond the end
        // of the line. Lines of other processes fail the comparison and are skipped.
        if (line.size() > 24 && line.compare(23, tag.size(), tag) == 0)
            lines.push_back(line.substr(23 + tag.size()));
        start = end + 2;
    }
    return lines;
}

// True when `text` occurs anywhere within a line, so callers can leave out parts that vary.
bool has(const std::vector<std::wstring>& lines, const std::wstring& text) {
    for (const auto& line : lines)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

std::string dump(const std::wstring& text) { return win32::to_utf8(text); }

TEST_F(SupportLog, ANormalRunSaysWhatItDidAndWhy) {
    add_stand_in();
    const DWORD pid = run_to_the_end(L"U=anna P=Sesame42 /C");
    const std::wstring text = log_text();
    // Searches the whole log, not just this run's lines, so the P= value may not appear anywhere.
    // Below, the same switch is expected as P=***.
    EXPECT_EQ(text.find(L"Sesame42"), std::wstring::npos);
    const auto lines = lines_of(text, pid);
    // An ASSERT, because front(), lines[1] and back() below must not be used on a list that is too
    // short.
    ASSERT_GE(lines.size(), 8u) << dump(text);
    EXPECT_NE(lines.front().find(L"-bit build, started"), std::wstring::npos) << dump(text);
    EXPECT_NE(lines[1].find(L"U=anna P=*** /C"), std::wstring::npos) << dump(text);
    EXPECT_TRUE(has(lines, L"Program folder " + program_folder())) << dump(text);
    EXPECT_TRUE(has(lines, L"Settings folder " + settings_folder())) << dump(text);
    EXPECT_TRUE(has(lines, L"Control folder can be entered")) << dump(text);
    EXPECT_TRUE(has(lines, L"Started ")) << dump(text);
    EXPECT_TRUE(has(lines, L"Hand-over: the accounting program runs (Running_Korvel)"))
        << dump(text);
    EXPECT_EQ(lines.back(), L"End, exit code 0") << dump(text);
}

TEST_F(SupportLog, AnUpdateNamesTheFilesInstalled) {
    add_stand_in();
    create_folders(program_folder() + L"\\klUtemp");
    write_file(program_folder() + L"\\klUtemp\\a.dll", "a-new");
    // 1000 bytes also shows that the log gives the size without a thousands separator.
    write_file(program_folder() + L"\\klUtemp\\tables.dat", std::string(1000, 't'));
    const DWORD pid = run_to_the_end(L"");
    const auto lines = lines_of(log_text(), pid);
    EXPECT_TRUE(has(lines, L"Update: installed a.dll (5 bytes)")) << dump(log_text());
    EXPECT_TRUE(has(lines, L"Update: installed tables.dat (1000 bytes)")) << dump(log_text());
}

TEST_F(SupportLog, ALogOfOneAndAHalfMebibytesIsSetAside) {
    add_stand_in();
    create_folders(settings_folder());
    // 1536 * 1024 = 1,572,864 bytes, with no line break among them.
    const std::string big(1536 * 1024, 'o');
    write_file(log_path(), big);
    write_file(settings_folder() + L"\\Korvel.old.log", "older");
    const DWORD pid = run_to_the_end(L"");
    // The earlier "older" file has been replaced, and equality shows that nothing was added to the
    // big log before it was set aside.
    EXPECT_EQ(read_all(settings_folder() + L"\\Korvel.old.log"), big);
    const std::wstring text = log_text();
    // Had the run gone on in the old log, the text would have more than 1.5 million characters.
    EXPECT_LT(text.size(), 10000u);
    EXPECT_FALSE(lines_of(text, pid).empty()) << dump(text);
}

TEST_F(SupportLog, ALogHeldByAnotherProcessChangesNothing) {
    add_stand_in();
    create_folders(settings_folder());
    write_file(log_path(), "held\r\n");
    // Share mode 0 makes any other attempt to open the log fail for as long as `held` lives, which
    // is until the test ends.
    const win32::unique_file held(
        CreateFileW(log_path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    (void)run_to_the_end(L"U=anna /C");
    // The run went as ever: the program started with its switches, the keys written.
    EXPECT_EQ(record().arguments(), (std::vector<std::wstring>{L"V=Korvel", L"U=anna", L"/C"}));
    EXPECT_EQ(read_profile(setup_file(), L"Accounting Program", L"CloseDown"), L"0");
    EXPECT_EQ(read_profile(setup_file(), L"Ostrel Korvel", L"XPManifest"), L"1");
    // The size is asked through the handle already open, as the path cannot be opened a second
    // time. "held" with CR LF is 6 bytes.
    DWORD size = GetFileSize(held.get(), nullptr);
    EXPECT_EQ(size, 6u) << "the held log was written";
}

}  // namespace
}  // namespace korvel::e2e
