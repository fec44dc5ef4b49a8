// An update on a disk with no room: the program folder lies on a small file system of its
// own (a tmpfs that the ctest fixture e2e.small_disk.mount mounts), nearly full.
// - One staged file would not fit a second time, but staged files are moved into place,
//   not copied: the update goes in whole, with nothing left behind.
// - With no room even for the installer's record, the batch is undone: every program file
//   is complete, every staged file stays in klUtemp, nothing of the installer's is left,
//   and the launch goes on. With room again, the next start installs the batch.
#include <cstdlib>

#include "e2e_fixture.h"

namespace korvel::e2e {
namespace {

std::string pattern(char seed, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i * 7 % 251);
    return out;
}

// Writes real bytes (a tmpfs keeps a file that is only extended sparse, taking no room).
bool fill(const std::wstring& path, ULONGLONG size) {
    win32::unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    const std::string chunk = pattern('f', 65536);
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(size < chunk.size() ? size : chunk.size());
        DWORD written = 0;
        if (!WriteFile(file.get(), chunk.data(), part, &written, nullptr) || written == 0)
            return false;
        size -= written;
    }
    return true;
}

ULONGLONG free_bytes(const std::wstring& folder) {
    ULARGE_INTEGER free{};
    return GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) ? free.QuadPart : 0;
}

class SmallDisk : public E2eTest {
protected:
    // The program folder on the small disk with a batch staged, and `room` bytes left
    // free. False (with the test skipped) where there is no small disk.
    bool stage_on_a_full_disk(ULONGLONG room) {
        const char* mount = std::getenv("KORVEL_SMALL_DISK");
        if (!mount) {
            skip_ = "runs as the ctest test e2e.small_disk, whose fixture mounts its disk";
            return false;
        }
        disk_ = windows_path(mount);
        if (!exists(disk_ + L"\\mounted")) {
            const std::string why = read_all(windows_path(std::string(mount) + ".why"));
            skip_ = "no small disk: " + (why == "<missing>" ? "the fixture did not run" : why);
            return false;
        }
        folder_ = disk_ + L"\\Ostrel Korvel";
        staging_ = folder_ + L"\\klUtemp";
        remove_tree(folder_);
        DeleteFileW((disk_ + L"\\filler").c_str());
        create_folders(staging_);
        EXPECT_TRUE(copy_file(launcher_under_test(), folder_ + L"\\Korvel.exe"));
        EXPECT_TRUE(copy_file(windows_path(KORVEL_E2E_STAND_IN), folder_ + L"\\Mercat.exe"));
        write_file(folder_ + L"\\a.dll", pattern('a', 64 * 1024));
        write_file(folder_ + L"\\big.dll", pattern('b', 16 * 1024));
        write_file(staging_ + L"\\a.dll", pattern('A', 64 * 1024));
        write_file(staging_ + L"\\big.dll", pattern('B', 768 * 1024));
        const ULONGLONG free = free_bytes(folder_);
        EXPECT_GT(free, room) << "the small disk is too small for the test's files";
        EXPECT_TRUE(fill(disk_ + L"\\filler", free - room));
        EXPECT_LE(free_bytes(folder_), room);
        return true;
    }

    void start_launcher() {
        SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record_path().c_str());
        SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", L"mutex,parent_end");
        DeleteFileW(record_path().c_str());
        Process launcher = start_program(folder_ + L"\\Korvel.exe", L"", folder_);
        ASSERT_TRUE(launcher);
        EXPECT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the launch did not go on";
        EXPECT_TRUE(ended(launcher));
        end_processes_named({L"Korvel.exe", L"Mercat.exe"});
    }

    void TearDown() override {
        if (!folder_.empty()) {
            remove_tree(folder_);
            DeleteFileW((disk_ + L"\\filler").c_str());
        }
        E2eTest::TearDown();
    }

    std::string skip_;
    std::wstring disk_, folder_, staging_;
};

TEST_F(SmallDisk, AnUpdateLargerThanTheRoomLeftIsMovedIntoPlaceWhole) {
    // Room for neither big.dll nor a.dll a second time.
    if (!stage_on_a_full_disk(32 * 1024)) GTEST_SKIP() << skip_;
    const auto staged = tree(staging_);

    start_launcher();
    EXPECT_EQ(read_all(folder_ + L"\\a.dll"), staged.at(L"a.dll"));
    EXPECT_EQ(read_all(folder_ + L"\\big.dll"), staged.at(L"big.dll"));
    EXPECT_EQ(tree(staging_).size(), 0u) << "a staged file or the installer's work was left";
}

TEST_F(SmallDisk, AnUpdateWithNoRoomForItsRecordLosesNothing) {
    if (!stage_on_a_full_disk(0)) GTEST_SKIP() << skip_;
    const auto before = tree(folder_);
    const auto staged = tree(staging_);

    start_launcher();
    EXPECT_EQ(tree(folder_), before) << "a program file changed or something was left behind";
    EXPECT_EQ(tree(staging_), staged) << "a staged file was lost";

    // With room again, the next start installs the whole batch.
    ASSERT_TRUE(DeleteFileW((disk_ + L"\\filler").c_str()));
    start_launcher();
    EXPECT_EQ(read_all(folder_ + L"\\a.dll"), staged.at(L"a.dll"));
    EXPECT_EQ(read_all(folder_ + L"\\big.dll"), staged.at(L"big.dll"));
    EXPECT_EQ(tree(staging_).size(), 0u);
}

}  // namespace
}  // namespace korvel::e2e
