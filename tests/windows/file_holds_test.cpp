// The update installer's holds on real files: the copy that keeps its source unchanged
// until it goes, and the lock that one launcher at a time can take.
#include <gtest/gtest.h>

#include <map>

#include "handover/update_installer.h"
#include "platform/win32/file_system.h"
#include "platform/win32/unique_any.h"
#include "test_support.h"

namespace korvel::win32 {
namespace {

using test::TempFolder;

bool opens_for_writing(const std::wstring& path) {
    const unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

TEST(CopyHeld, CopiesOnceAndKeepsTheSourceUnchangedUntilItGoes) {
    TempFolder dir;
    Win32FileSystem files;
    const std::string bytes(3 * 1024 * 1024 + 17, 'x');
    test::write_bytes(dir / L"staged.dll", bytes);
    ASSERT_TRUE(SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    WIN32_FILE_ATTRIBUTE_DATA source{};
    ASSERT_TRUE(GetFileAttributesExW((dir / L"staged.dll").c_str(), GetFileExInfoStandard, &source));

    auto held = files.copy_held(dir / L"staged.dll", dir / L"copy.tmp");
    ASSERT_TRUE(held);
    EXPECT_EQ(test::read_bytes(dir / L"copy.tmp"), bytes);
    WIN32_FILE_ATTRIBUTE_DATA copy{};
    ASSERT_TRUE(GetFileAttributesExW((dir / L"copy.tmp").c_str(), GetFileExInfoStandard, &copy));
    EXPECT_TRUE(copy.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CompareFileTime(&copy.ftLastWriteTime, &source.ftLastWriteTime), 0);

    SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(opens_for_writing(dir / L"staged.dll")) << "the held file could be changed";
    SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(held->remove_if_same_as(dir / L"copy.tmp"));
    held.reset();
    EXPECT_FALSE(test::read_bytes(dir / L"staged.dll")) << "the read-only source stayed";
    EXPECT_EQ(test::read_bytes(dir / L"copy.tmp"), bytes);
}

TEST(CopyHeld, NeverOverwritesATakenNameAndFailsOnASourceBeingWritten) {
    TempFolder dir;
    Win32FileSystem files;
    test::write_bytes(dir / L"staged.dll", "new");
    test::write_bytes(dir / L"taken.tmp", "someone's");
    EXPECT_FALSE(files.copy_held(dir / L"staged.dll", dir / L"taken.tmp"));
    EXPECT_EQ(files.last_error(), static_cast<std::uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_EQ(test::read_bytes(dir / L"taken.tmp"), "someone's");

    // Still being written by the program that stages it: it waits for the next batch.
    const unique_file writer(CreateFileW((dir / L"staged.dll").c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_FALSE(files.copy_held(dir / L"staged.dll", dir / L"copy.tmp"));
    EXPECT_FALSE(test::read_bytes(dir / L"copy.tmp")) << "a copy was left behind";
}

TEST(InstallerLock, OneHolderAtATimeAndNothingLeftAfterIt) {
    TempFolder dir;
    Win32FileSystem first, second;
    const std::wstring lock = dir / L"~korvel-install.lock";
    {
        auto taken = first.try_lock(lock);
        ASSERT_TRUE(taken.lock);
        EXPECT_TRUE(GetFileAttributesW(lock.c_str()) & FILE_ATTRIBUTE_HIDDEN);
        const auto refused = second.try_lock(lock);
        EXPECT_FALSE(refused.lock);
        EXPECT_TRUE(refused.busy);
    }
    EXPECT_EQ(GetFileAttributesW(lock.c_str()), INVALID_FILE_ATTRIBUTES) << "the lock file stayed";
    EXPECT_TRUE(second.try_lock(lock).lock);

    // A file of that name that is not the installer's is held as it is, never deleted.
    test::write_bytes(lock, "not ours");
    {
        auto taken = first.try_lock(lock);
        ASSERT_TRUE(taken.lock);
        EXPECT_TRUE(second.try_lock(lock).busy);
    }
    EXPECT_EQ(test::read_bytes(lock), "not ours");

    const auto nowhere = first.try_lock(dir / L"missing folder\\x.lock");
    EXPECT_FALSE(nowhere.lock);
    EXPECT_FALSE(nowhere.busy);
    EXPECT_NE(nowhere.error, 0u);
}

}  // namespace
}  // namespace korvel::win32

namespace korvel::handover {
namespace {

// The real file system with every operation of the update's fast path (the held copies,
// the second names, the in-place replace) counted, and the run killed (an exception the
// installer does not catch) at operation `crash_at`.
struct Killed {};
class KillableFastFileSystem final : public platform::FileSystem {
public:
    int operations = 0;
    int crash_at = -1;

    bool exists(const std::wstring& p) override { return real_.exists(p); }
    std::optional<std::uint32_t> attributes(const std::wstring& p) override {
        return real_.attributes(p);
    }
    bool set_attributes(const std::wstring& p, std::uint32_t a) override {
        return step() && real_.set_attributes(p, a);
    }
    std::optional<std::uint64_t> file_size(const std::wstring& p) override {
        return real_.file_size(p);
    }
    std::vector<platform::DirEntry> list(const std::wstring& f) override {
        step();
        return real_.list(f);
    }
    bool copy(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.copy(a, b);
    }
    std::unique_ptr<platform::HeldFile> copy_held(const std::wstring& a,
                                                  const std::wstring& b) override {
        step();
        return real_.copy_held(a, b);
    }
    bool remove(const std::wstring& p) override { return step() && real_.remove(p); }
    bool rename(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.rename(a, b);
    }
    bool rename_unflushed(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.rename_unflushed(a, b);
    }
    bool keep_aside(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.keep_aside(a, b);
    }
    bool replace_unflushed(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.replace_unflushed(a, b);
    }
    bool same_file(const std::wstring& a, const std::wstring& b) override {
        return real_.same_file(a, b);
    }
    bool same_volume(const std::wstring& a, const std::wstring& b) override {
        return real_.same_volume(a, b);
    }
    bool same_contents(const std::wstring& a, const std::wstring& b) override {
        return step() && real_.same_contents(a, b);
    }
    std::optional<std::string> read_file(const std::wstring& p) override {
        step();
        return real_.read_file(p);
    }
    bool write_file(const std::wstring& p, const std::string& c) override {
        return step() && real_.write_file(p, c);
    }
    bool create_directory(const std::wstring& p) override {
        return step() && real_.create_directory(p);
    }
    bool remove_directory(const std::wstring& p) override {
        return step() && real_.remove_directory(p);
    }
    void create_directories(const std::wstring& p) override { real_.create_directories(p); }
    std::wstring current_directory() override { return real_.current_directory(); }
    bool set_current_directory(const std::wstring& p) override {
        return real_.set_current_directory(p);
    }
    std::wstring short_path(const std::wstring& p) override { return real_.short_path(p); }
    std::wstring long_path(const std::wstring& p) override { return real_.long_path(p); }
    std::uint32_t last_error() override { return real_.last_error(); }

private:
    bool step() {
        if (operations++ == crash_at) throw Killed{};
        return true;
    }
    win32::Win32FileSystem real_;
};

void stage_batch(const test::TempFolder& dir) {
    ASSERT_TRUE(SetCurrentDirectoryW(dir.path().c_str()));
    CreateDirectoryW((dir / L"klUtemp").c_str(), nullptr);
    test::write_bytes(dir / L"a.dll", "a-old");
    test::write_bytes(dir / L"ro.dat", "ro-old");
    SetFileAttributesW((dir / L"ro.dat").c_str(), FILE_ATTRIBUTE_READONLY);
    test::write_bytes(dir / L"klUtemp\\a.dll", "a-new");
    test::write_bytes(dir / L"klUtemp\\ro.dat", "ro-new");
    test::write_bytes(dir / L"klUtemp\\new.txt", "n");
}

// Every name below `root` with its bytes ("<dir>" for a folder).
std::map<std::wstring, std::string> names(const std::wstring& root, const std::wstring& below = L"") {
    std::map<std::wstring, std::string> out;
    WIN32_FIND_DATAW data{};
    const std::wstring folder = below.empty() ? root : root + L"\\" + below;
    win32::unique_hfind find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return out;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring relative = below.empty() ? name : below + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out[relative] = "<dir>";
            for (auto& entry : names(root, relative)) out.insert(entry);
        } else {
            out[relative] = test::read_bytes(root + L"\\" + relative).value_or("<unreadable>");
        }
    } while (FindNextFileW(find.get(), &data));
    return out;
}

TEST(KilledFastInstall, TheNextStartEndsTheBatchAtEveryPoint) {
    const std::map<std::wstring, std::string> installed = {
        {L"a.dll", "a-new"}, {L"ro.dat", "ro-new"}, {L"new.txt", "n"}, {L"klUtemp", "<dir>"}};
    int total = 0;
    {
        test::TempFolder dir;
        stage_batch(dir);
        KillableFastFileSystem files;
        std::vector<platform::DirEntry> staged;
        ASSERT_EQ(install_staged_files(files, staged), InstallResult::installed);
        ASSERT_EQ(names(dir.path()), installed);
        total = files.operations;
    }
    ASSERT_GT(total, 10);
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE("killed at operation " + std::to_string(k));
        test::TempFolder dir;
        stage_batch(dir);
        {
            KillableFastFileSystem files;
            files.crash_at = k;
            std::vector<platform::DirEntry> staged;
            EXPECT_THROW((void)install_staged_files(files, staged), Killed);
        }  // the killed run's holds go with it, as a process's handles do
        win32::Win32FileSystem next_start;
        std::vector<platform::DirEntry> staged;
        (void)install_staged_files(next_start, staged);
        EXPECT_EQ(names(dir.path()), installed);
    }
}

}  // namespace
}  // namespace korvel::handover
