// A disk that fills up during an update: the program folder lies on a small file system
// of its own (a tmpfs that the ctest fixture e2e.small_disk.mount mounts), nearly full,
// and one staged file does not fit. The batch is undone: every program file is complete,
// every staged file stays in klUtemp, nothing of the installer's is left, and the launch
// goes on. With room again, the next start installs the batch.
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

using SmallDisk = E2eTest;

TEST_F(SmallDisk, AnUpdateThatOverfillsTheProgramFolderLosesNothing) {
    const char* mount = std::getenv("KORVEL_SMALL_DISK");
    if (!mount)
        GTEST_SKIP() << "runs as the ctest test e2e.small_disk, whose fixture mounts its disk";
    const std::wstring disk = windows_path(mount);
    if (!exists(disk + L"\\mounted")) {
        const std::string why = read_all(windows_path(std::string(mount) + ".why"));
        GTEST_SKIP() << "no small disk: " << (why == "<missing>" ? "the fixture did not run" : why);
    }

    const std::wstring folder = disk + L"\\Ostrel Korvel";
    const std::wstring staging = folder + L"\\klUtemp";
    remove_tree(folder);
    create_folders(staging);
    ASSERT_TRUE(copy_file(launcher_under_test(), folder + L"\\Korvel.exe"));
    ASSERT_TRUE(copy_file(windows_path(KORVEL_E2E_STAND_IN), folder + L"\\Mercat.exe"));
    write_file(folder + L"\\a.dll", pattern('a', 64 * 1024));
    write_file(folder + L"\\big.dll", pattern('b', 16 * 1024));
    write_file(staging + L"\\a.dll", pattern('A', 64 * 1024));
    write_file(staging + L"\\big.dll", pattern('B', 768 * 1024));
    // Room for the record and the first copy, not for the big one.
    const ULONGLONG room = 256 * 1024;
    const ULONGLONG free = free_bytes(folder);
    ASSERT_GT(free, room) << "the small disk is too small for the test's files";
    ASSERT_TRUE(fill(disk + L"\\filler", free - room));
    ASSERT_LT(free_bytes(folder), 768 * 1024u);
    const auto before = tree(folder);
    const auto staged = tree(staging);

    SetEnvironmentVariableW(L"KORVEL_STANDIN_RECORD", record_path().c_str());
    SetEnvironmentVariableW(L"KORVEL_STANDIN_PLAN", L"mutex:3000");
    {
        Process launcher = start_program(folder + L"\\Korvel.exe", L"", folder);
        ASSERT_TRUE(launcher);
        EXPECT_TRUE(wait_for_record("show_window", kStartTimeout)) << "the launch did not go on";
        EXPECT_TRUE(ended(launcher));
    }
    EXPECT_EQ(tree(folder), before) << "a program file changed or something was left behind";
    EXPECT_EQ(tree(staging), staged) << "a staged file was lost";

    // With room again, the next start installs the whole batch.
    end_processes_named({L"Korvel.exe", L"Mercat.exe"});
    ASSERT_TRUE(DeleteFileW((disk + L"\\filler").c_str()));
    DeleteFileW(record_path().c_str());
    {
        Process launcher = start_program(folder + L"\\Korvel.exe", L"", folder);
        ASSERT_TRUE(launcher);
        EXPECT_TRUE(wait_for_record("show_window", kStartTimeout));
        EXPECT_TRUE(ended(launcher));
    }
    EXPECT_EQ(read_all(folder + L"\\a.dll"), staged.at(L"a.dll"));
    EXPECT_EQ(read_all(folder + L"\\big.dll"), staged.at(L"big.dll"));
    EXPECT_EQ(tree(staging).size(), 0u);
    end_processes_named({L"Korvel.exe", L"Mercat.exe"});
    remove_tree(folder);
}

}  // namespace
}  // namespace korvel::e2e
