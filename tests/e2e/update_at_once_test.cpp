// Updates under load as users meet them: launchers started at once on one staged batch,
// the splash window during a long install, and a close while the install runs. After each,
// every program file is whole and all old or all new, nothing of the installer's is left,
// and no start of the accounting program saw a batch half done.
#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "e2e_fixture.h"
#include "screen.h"
#include "tests/support/dialog_driver.h"

namespace korvel::e2e {

using drive::wait_until;

namespace {

// A file's bytes: its first byte says old ('o') or new ('n'), the rest tells one file from
// another, so a file cut short or mixed up shows.
std::string contents(char version, int index, std::size_t size) {
    std::string out(size, version);
    const std::string tag = "#" + std::to_string(index) + "#";
    for (std::size_t at = 1; at + tag.size() < size; at += 4096) out.replace(at, tag.size(), tag);
    return out;
}

std::wstring dat_name(int i) { return L"f" + std::to_wstring(i) + L".dat"; }

class UpdateUnderLoad : public E2eTest {
protected:
    void stage(int count, std::size_t size) {
        count_ = count;
        size_ = size;
        add_stand_in();
        create_folders(program_folder() + L"\\klUtemp");
        for (int i = 0; i < count; ++i) {
            write_file(program_folder() + L"\\" + dat_name(i), contents('o', i, size));
            write_file(program_folder() + L"\\klUtemp\\" + dat_name(i), contents('n', i, size));
        }
    }

    // 'o' or 'n' for the whole folder; a failure names what is mixed or damaged.
    char program_files() const {
        int old_files = 0, new_files = 0;
        for (int i = 0; i < count_; ++i) {
            const std::string here = read_all(program_folder() + L"\\" + dat_name(i));
            if (here == contents('o', i, size_)) ++old_files;
            else if (here == contents('n', i, size_)) ++new_files;
            else ADD_FAILURE() << "f" << i << ".dat is damaged or missing (" << here.size() << " bytes)";
        }
        EXPECT_TRUE(old_files == count_ || new_files == count_)
            << old_files << " old and " << new_files << " new program files";
        return new_files == count_ ? 'n' : 'o';
    }

    // Nothing of the installer's own is left: no copies, no set-aside files, no record.
    void nothing_left_over() const {
        for (const auto& [name, what] : tree(program_folder()))
            EXPECT_EQ(name.find(L"~korvel"), std::wstring::npos)
                << "left over: " << win32::to_utf8(name);
    }

    // Every start of the stand-in saw the program files all old or all new.
    void every_start_saw_one_version() const {
        int starts = 0;
        const StandInRecord found = record();
        for (const auto& [key, seen] : found.lines()) {
            if (key != "census") continue;
            ++starts;
            int old_files = 0, new_files = 0;
            std::wstringstream entries(seen);
            std::wstring entry;
            while (std::getline(entries, entry, L';')) {
                if (entry.size() < 2) continue;
                const std::wstring size = entry.substr(entry.find(L':') + 1, entry.rfind(L':') - entry.find(L':') - 1);
                if (std::stoull(size) != size_) continue;  // counted as neither
                if (entry.back() == L'o') ++old_files;
                if (entry.back() == L'n') ++new_files;
            }
            EXPECT_TRUE(old_files == count_ || new_files == count_)
                << "a start of the accounting program saw " << old_files << " old and "
                << new_files << " new of " << count_ << " files";
        }
        EXPECT_GT(starts, 0) << "the accounting program never started";
    }

    int count_ = 0;
    std::size_t size_ = 0;
};

TEST_F(UpdateUnderLoad, LaunchersStartedAtOnceOnOneBatch) {
    constexpr int kRounds = 3, kLaunchers = 4;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        end_processes_named({L"Korvel.exe", L"Mercat.exe"});
        remove_tree(program_folder() + L"\\klUtemp");
        DeleteFileW(record_path().c_str());
        stage(24, 256 * 1024);
        std::vector<Process> launchers;
        for (int i = 0; i < kLaunchers; ++i) launchers.push_back(start_launcher(L"", L"census,mutex,parent_end"));
        for (auto& launcher : launchers) {
            ASSERT_TRUE(launcher);
            EXPECT_TRUE(ended(launcher, 4 * kExitTimeout));
        }
        EXPECT_EQ(program_files(), 'n');
        nothing_left_over();
        every_start_saw_one_version();
        for (const auto& [name, what] : tree(program_folder() + L"\\klUtemp"))
            ADD_FAILURE() << "still staged: " << win32::to_utf8(name);
    }
}

// A fixture with many small files: the install takes a while even on a fast machine.
constexpr int kManyFiles = 1500;
constexpr std::size_t kSmallFile = 4096;

bool installing(const std::wstring& folder) {
    return exists(folder + L"\\klUtemp\\~korvel-install");
}

// Whether the window answers a message within 5 s, the time after which Windows calls it
// "Not Responding".
bool answers(HWND window) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// The update step runs while the window answers: first held at its start by another
// launcher's lock for as long as the test asks (however fast the machine), then through the
// install of many files, which is measured.
TEST_F(UpdateUnderLoad, TheWindowAnswersDuringALongInstall) {
    stage(kManyFiles, kSmallFile);
    // Taken as another launcher takes it: made for the hold, gone with it.
    win32::unique_file other_launcher(CreateFileW(
        (program_folder() + L"\\klUtemp\\~korvel-install.lock").c_str(),
        GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    ASSERT_TRUE(other_launcher) << "cannot take the installer's lock: " << GetLastError();
    Process launcher = start_launcher(L"", L"census,mutex,parent_end");
    ASSERT_TRUE(launcher);
    const HWND splash = wait_for_splash_window(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(splash, nullptr);
    // The control folder is the last step before the update: past it, the window's thread
    // waits for nothing but the update step (its listing, then the lock), which cannot end
    // while the lock is held, so each answer below comes from within that wait.
    const auto log_has = [](const char* text) {
        return read_all(settings_folder() + L"\\Korvel.log").find(text) != std::string::npos;
    };
    ASSERT_TRUE(wait_until([&] { return log_has("Control folder can be entered"); }, kStartTimeout))
        << "the launcher never reached the update step";
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("answer " + std::to_string(k + 1) + " while the lock is held");
        EXPECT_TRUE(answers(splash)) << "the window did not answer within 5 s";
        EXPECT_TRUE(launcher.running());
    }
    EXPECT_FALSE(record().has("census")) << "the program started while the lock was held";
    other_launcher.reset();

    int answered_while_installing = 0;
    double longest_ms = 0;
    while (!record().has("census") && launcher.running()) {
        const bool during = installing(program_folder());
        const ULONGLONG t0 = GetTickCount64();
        const bool answered = answers(splash);
        const double took = static_cast<double>(GetTickCount64() - t0);
        if (!launcher.running()) break;
        EXPECT_TRUE(answered) << "the window did not answer within 5 s";
        if (answered && during && installing(program_folder())) ++answered_while_installing;
        longest_ms = std::max(longest_ms, took);
        Sleep(10);
    }
    std::printf("figure: %d files: longest wait for an answer during the install %.0f ms "
                "(%d answers while installing)\n", kManyFiles, longest_ms, answered_while_installing);
    EXPECT_TRUE(ended(launcher));
    EXPECT_EQ(program_files(), 'n');
    nothing_left_over();
    every_start_saw_one_version();
}

TEST_F(UpdateUnderLoad, ACloseDuringTheInstallEndsWithOneVersionAndACleanFolder) {
    stage(kManyFiles, kSmallFile);
    Process launcher = start_launcher(L"", L"census,mutex,parent_end");
    ASSERT_TRUE(launcher);
    const HWND splash = wait_for_splash_window(launcher.pid(), launcher.handle(), kStartTimeout);
    ASSERT_NE(splash, nullptr);
    ASSERT_TRUE(wait_until([&] { return installing(program_folder()); }, kStartTimeout))
        << "the install never began";
    PostMessageW(splash, WM_CLOSE, 0, 0);  // as the close control or Alt+F4 does
    EXPECT_TRUE(ended(launcher, 3 * kExitTimeout));
    EXPECT_EQ(launcher.exit_code(), 0u);
    (void)program_files();  // all old or all new: either is a clean end
    nothing_left_over();
    EXPECT_FALSE(installing(program_folder()));
    EXPECT_FALSE(record().has("census")) << "the accounting program started after the close";
}

}  // namespace
}  // namespace korvel::e2e
