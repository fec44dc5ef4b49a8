/*
 * Checks Win32System against the machine the tests run on. As folders and dates differ between
 * machines, the tests check the form and existence of the paths and compare the year with the
 * system clock.
 */
#include "platform/win32/system/system.h"

#include <gtest/gtest.h>

namespace korvel::win32 {
namespace {

// INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it is ruled out first;
// otherwise a missing path would count as a folder.
bool is_folder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(SystemTest, FoldersAreFullPathsWithoutTrailingSeparator) {
    Win32System system;
    const auto windows = system.windows_directory();
    ASSERT_FALSE(windows.empty());
    EXPECT_TRUE(is_folder(windows)) << windows;
    EXPECT_NE(windows.back(), L'\\');

    const auto app_data = system.app_data_folder();
    ASSERT_FALSE(app_data.empty());
    EXPECT_TRUE(is_folder(app_data)) << app_data;
    EXPECT_NE(app_data.back(), L'\\');
    EXPECT_EQ(app_data[1], L':');
}

TEST(SystemTest, CommandLineAndYear) {
    Win32System system;
    EXPECT_NE(system.command_line().find(L"korvel_windows_tests"), std::wstring::npos);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Equal unless the year turns between the two calls.
    EXPECT_LE(std::abs(system.local_year() - now.wYear), 1);
    EXPECT_GE(system.local_year(), 2024);
}

}  // namespace
}  // namespace korvel::win32
