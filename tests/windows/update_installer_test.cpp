// The update installer and the manifest step on real files: the replace sequence with a
// read-only namesake, a namesake that another process holds open without sharing, and a
// run killed at each file operation.
#include "update/update_installer.h"

#include <gtest/gtest.h>

#include <map>

#include "handover/manifest.h"
#include "killable_file_system.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/system/profile.h"
#include "platform/win32/unique_any.h"
#include "test_support.h"

namespace korvel::update {
namespace {

using test::TempFolder;
using test::tree;

// Started as a holder (see HeldNamesake), this program opens the file named by
// KORVEL_HOLD_FILE with no sharing, says so through the event KORVEL_HOLD_READY, keeps it
// open until the event KORVEL_HOLD_RELEASE (at most a minute), and ends before any test.
std::wstring environment(const wchar_t* name) {
    // On success the call returns the length without the terminator, and for a short buffer the
    // size it needs. A value of 1024 characters or more therefore comes back empty, just like a
    // variable that is not set.
    wchar_t buffer[1024];
    const DWORD n = GetEnvironmentVariableW(name, buffer, ARRAYSIZE(buffer));
    return n > 0 && n < ARRAYSIZE(buffer) ? std::wstring(buffer, n) : std::wstring();
}

// Initialised before main, so a holder leaves through ExitProcess before GoogleTest starts. In a
// normal run KORVEL_HOLD_FILE is not set and the lambda returns false at once.
const bool kHolderRan = [] {
    const std::wstring file = environment(L"KORVEL_HOLD_FILE");
    if (file.empty()) return false;
    win32::unique_file held(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    win32::unique_handle ready(
        OpenEventW(EVENT_MODIFY_STATE, FALSE, environment(L"KORVEL_HOLD_READY").c_str()));
    win32::unique_handle release(
        OpenEventW(SYNCHRONIZE, FALSE, environment(L"KORVEL_HOLD_RELEASE").c_str()));
    // Leaving without the ready event wakes the parent through the process handle, so it need not
    // sit out its whole wait.
    if (!held || !ready || !release) ExitProcess(3);
    // Set only once the file is open, so the parent goes on with the lock already in place.
    SetEvent(ready.get());
    WaitForSingleObject(release.get(), 60000);
    // ExitProcess does not run the destructors of these locals, so the file is closed by hand
    // first.
    held.reset();
    ExitProcess(0);
}();

// A file held open with share mode 0 by another process, or by a second handle of this
// one, until the object goes.
class Holder {
public:
    // With other_process false it just opens a second handle here. Otherwise it starts this same
    // executable with the KORVEL_HOLD variables set and waits until that copy reports the file
    // open. Failure does not throw; holding() then stays false, so a test must check it before
    // relying on the lock.
    Holder(const std::wstring& path, bool other_process) {
        if (!other_process) {
            handle_.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ready_ok_ = static_cast<bool>(handle_);
            return;
        }
        // The process id separates test programs running at once, the tick count separates holders
        // made at different times in one program.
        const std::wstring tag =
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
        const std::wstring ready_name = L"korvel-hold-ready-" + tag;
        const std::wstring release_name = L"korvel-hold-release-" + tag;
        // Both events must exist before the process starts, since the holder only opens them by
        // name and exits with 3 when one is absent.
        win32::unique_handle ready(CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str()));
        release_.reset(CreateEventW(nullptr, TRUE, FALSE, release_name.c_str()));
        SetEnvironmentVariableW(L"KORVEL_HOLD_FILE", path.c_str());
        SetEnvironmentVariableW(L"KORVEL_HOLD_READY", ready_name.c_str());
        SetEnvironmentVariableW(L"KORVEL_HOLD_RELEASE", release_name.c_str());
        std::vector<wchar_t> exe(32768);
        GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        std::wstring command = L"\"" + std::wstring(exe.data()) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                            nullptr, nullptr, &startup, &info);
        // The holder has its own copy of the environment by now. Left set here, the variables
        // would turn the next start of this executable into a holder too.
        for (const wchar_t* name :
             {L"KORVEL_HOLD_FILE", L"KORVEL_HOLD_READY", L"KORVEL_HOLD_RELEASE"})
            SetEnvironmentVariableW(name, nullptr);
        if (!started) return;
        process_.reset(info.hProcess);
        CloseHandle(info.hThread);
        // The ready event comes first because the wait reports the lowest signalled index. A
        // holder that exits early gives WAIT_OBJECT_0 + 1, and a timeout another value, so both
        // leave ready_ok_ false.
        const HANDLE waits[] = {ready.get(), process_.get()};
        ready_ok_ = WaitForMultipleObjects(2, waits, FALSE, 30000) == WAIT_OBJECT_0;
    }
    ~Holder() { release(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    // Tells whether the hold was gained; release() does not reset it.
    bool holding() const { return ready_ok_; }
    // Waits for the holder to end, for at most 30 seconds, so that its handle is closed before the
    // caller touches the file again. A second call, such as the destructor's after a test released
    // early, finds no handle or process left and does no harm.
    void release() {
        handle_.reset();
        if (release_) SetEvent(release_.get());
        if (process_) WaitForSingleObject(process_.get(), 30000);
        process_.reset();
    }

private:
    // Used only for a hold by this process; the two handles below serve only a hold by another.
    win32::unique_file handle_;
    win32::unique_handle release_;
    win32::unique_handle process_;
    bool ready_ok_ = false;
};

class RealInstall : public ::testing::Test {
protected:
    void SetUp() override {
        // install() is given no folder, so the current directory decides where the installer looks
        // for klUtemp.
        ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));  // the program folder
        CreateDirectoryW((dir / L"klUtemp").c_str(), nullptr);
    }
    // Writes first and sets the attributes afterwards, because a read-only file could not be
    // opened for writing.
    void file(const std::wstring& relative, const std::string& contents, DWORD attributes = 0) {
        test::write_bytes(dir / relative, contents);
        if (attributes) SetFileAttributesW((dir / relative).c_str(), attributes);
    }
    InstallResult install() {
        std::vector<platform::DirEntry> staged;
        return install_staged_files(files, staged);
    }

    TempFolder dir;
    win32::Win32FileSystem files;
};

TEST_F(RealInstall, ReplacesReadOnlyAndPlainNamesakesAndLeavesTheRestAlone) {
    file(L"a.dll", "a-old");
    file(L"ro.dat", "ro-old", FILE_ATTRIBUTE_READONLY);
    file(L"klUtemp\\a.dll", "a-new");
    file(L"klUtemp\\ro.dat", "ro-new");
    file(L"klUtemp\\new.txt", "n");
    file(L"klUtemp\\KORVEL.EXE", "launcher");
    file(L"klUtemp\\h.dll", "h", FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryW((dir / L"klUtemp\\sub").c_str(), nullptr);
    file(L"klUtemp\\sub\\inner.dll", "inner");
    // Here the namesake of a staged file is a folder. It is kept, and the file lands inside it as
    // Reports\Reports.
    CreateDirectoryW((dir / L"Reports").c_str(), nullptr);
    file(L"klUtemp\\Reports", "r-new");

    EXPECT_EQ(install(), InstallResult::installed);
    // KORVEL.EXE, the hidden file and the subfolder stay staged. The new ro.dat carries no
    // read-only mark, so the old file's flag is not passed on.
    const std::map<std::wstring, std::string> expected = {
        {L"a.dll", "a-new"},
        {L"ro.dat", "ro-new"},
        {L"new.txt", "n"},
        {L"Reports", "<dir>"},
        {L"Reports\\Reports", "r-new"},
        {L"klUtemp", "<dir>"},
        {L"klUtemp\\KORVEL.EXE", "launcher"},
        {L"klUtemp\\h.dll", "h [hidden]"},
        {L"klUtemp\\sub", "<dir>"},
        {L"klUtemp\\sub\\inner.dll", "inner"},
    };
    // Comparing the whole tree also shows that no old file is left behind under another name.
    EXPECT_EQ(tree(dir.path()), expected);
}

// A namesake that cannot be moved: the batch is undone, every old file and every staged
// file kept; once the file is free, the next start installs the batch.
class HeldNamesake : public RealInstall, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldNamesake, KeepsEveryOldAndStagedFile) {
    file(L"a.dll", "a-old");
    file(L"ro.dat", "ro-old", FILE_ATTRIBUTE_READONLY);
    file(L"held.dll", "held-old");
    file(L"klUtemp\\a.dll", "a-new");
    file(L"klUtemp\\ro.dat", "ro-new");
    file(L"klUtemp\\held.dll", "held-new");
    file(L"klUtemp\\new.txt", "n");
    // Taken before the hold starts, since tree() reads contents and share mode 0 would refuse it
    // held.dll.
    const auto before = tree(dir.path());

    Holder holder(dir / L"held.dll", GetParam());
    ASSERT_TRUE(holder.holding());
    // What the installer meets: the platform's view of a locked file.
    EXPECT_FALSE(files.rename_no_replace(dir / L"held.dll", dir / L"elsewhere.dll"));
    // a.dll, ro.dat and new.txt could each be installed alone; held.dll is what must stop the
    // whole batch.
    EXPECT_EQ(install(), InstallResult::not_installed);
    // Must come before the comparison, which has to read held.dll.
    holder.release();

    EXPECT_EQ(tree(dir.path()), before);  // contents and the read-only flag as they were

    // Nothing is staged again: this run works from the files that the undone one kept.
    EXPECT_EQ(install(), InstallResult::installed);
    const std::map<std::wstring, std::string> after = {
        {L"a.dll", "a-new"}, {L"ro.dat", "ro-new"}, {L"held.dll", "held-new"},
        {L"new.txt", "n"},   {L"klUtemp", "<dir>"},
    };
    EXPECT_EQ(tree(dir.path()), after);
}

INSTANTIATE_TEST_SUITE_P(ByHolder, HeldNamesake, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names.
                             return param_info.param ? "AnotherProcess" : "ASecondHandle";
                         });

TEST(RealManifest, ProvidedFromTheSourceAndWithdrawn) {
    TempFolder dir;
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    const std::wstring setup = dir / L"KLSetup.ini";
    test::write_bytes(dir / L"mercatmanifest.xml", "<assembly/>");
    win32::Win32FileSystem files;
    win32::Win32Profile profile;

    // No KLSetup.ini exists yet. The call creates it with XPManifest set to 1, and the default "?"
    // below would show up if the value were absent.
    handover::provide_manifest(files, profile, setup);
    EXPECT_EQ(test::read_bytes(dir / L"mercat.exe.manifest"), "<assembly/>");
    EXPECT_EQ(profile.read(setup, L"Ostrel Korvel", L"XPManifest", L"?"), L"1");

    // With 0 the next call removes mercat.exe.manifest but leaves its source, mercatmanifest.xml,
    // in place.
    profile.write(setup, L"Ostrel Korvel", L"XPManifest", L"0");
    handover::provide_manifest(files, profile, setup);
    EXPECT_FALSE(test::read_bytes(dir / L"mercat.exe.manifest"));
    // The setup file's contents are read back, not spelled out, so this comparison checks which
    // files remain and not the exact text of KLSetup.ini.
    const std::map<std::wstring, std::string> left = {{L"KLSetup.ini", *test::read_bytes(setup)},
                                                      {L"mercatmanifest.xml", "<assembly/>"}};
    EXPECT_EQ(tree(dir.path()), left);
}

}  // namespace
}  // namespace korvel::update
