/*
 * Checks Win32FileSystem against real files and folders, and root_length against a table of path
 * spellings. The tests on files share one fixture, which gives each its own temporary folder and
 * file system object. They mostly set the scene with direct Windows calls or the helpers of
 * test_support.h, act through the object, then look at the disk again, often by a second route, so
 * that a wrong answer cannot confirm itself. Failures matter as much as successes: the tests pin
 * down which ones give false, an empty optional or the path unchanged, and what is left on disk
 * after them.
 */
#include "platform/win32/system/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "test_support.h"

namespace korvel::win32 {
namespace {

using test::TempFolder;

// gtest builds a new fixture for each test, so no files pass from one test to the next. The
// current directory belongs to the whole process instead, so a test that depends on it sets it
// first.
class FileSystemTest : public ::testing::Test {
protected:
    TempFolder dir;
    Win32FileSystem fs;
};

TEST(RootLength, SkipsTheDriveOrTheServerAndShare) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Users\\u\\AppData", L"C:\\"},
        {L"c:/x", L"c:/"},
        {L"C:", L"C:"},
        {L"\\\\server\\share\\data\\korvel", L"\\\\server\\share\\"},
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"\\\\?\\C:\\very\\long", L"\\\\?\\C:\\"},
        {L"\\\\?\\UNC\\server\\share\\data", L"\\\\?\\UNC\\server\\share\\"},
        {L"\\Ostrel", L"\\"},
        {L"relative\\path", L""},
        {L"", L""},
    };
    for (const auto& [path, root] : cases) {
        SCOPED_TRACE(testing::Message() << path);
        EXPECT_EQ(std::wstring(path).substr(0, root_length(path)), root);
    }
}

TEST_F(FileSystemTest, ExistenceAttributesAndSize) {
    const auto file = dir / L"mercat.exe";
    test::write_bytes(file, "12345");
    CreateDirectoryW((dir / L"a folder").c_str(), nullptr);

    EXPECT_TRUE(fs.exists(file));
    EXPECT_TRUE(fs.exists(dir / L"a folder"));
    EXPECT_TRUE(fs.exists(dir / L"MERCAT.EXE"));
    EXPECT_FALSE(fs.exists(dir / L"none.exe"));
    EXPECT_FALSE(fs.exists(dir / L"no folder\\none.exe"));

    EXPECT_EQ(fs.file_size(file), 5u);
    // A folder has no size, and the answer for it is empty rather than 0, which would look like an
    // empty file.
    EXPECT_EQ(fs.file_size(dir / L"a folder"), std::nullopt);
    EXPECT_EQ(fs.file_size(dir / L"none.exe"), std::nullopt);

    ASSERT_TRUE(fs.attributes(dir / L"a folder"));
    EXPECT_TRUE(*fs.attributes(dir / L"a folder") & platform::attr::directory);
    EXPECT_EQ(fs.attributes(dir / L"none.exe"), std::nullopt);
    EXPECT_TRUE(fs.set_attributes(file, platform::attr::read_only | platform::attr::hidden));
    // Only the two bits just set are compared, because the system may keep others on the file,
    // such as the archive bit.
    EXPECT_EQ(*fs.attributes(file) & (platform::attr::read_only | platform::attr::hidden),
              platform::attr::read_only | platform::attr::hidden);
    EXPECT_FALSE(fs.set_attributes(dir / L"none.exe", platform::attr::normal));
}

TEST_F(FileSystemTest, ShortAndLongFormsOfACurrentDirectoryWithLongNames) {
    const auto deep = dir / L"Program Files With Blanks\\Korvel Launcher Folder";
    fs.create_directories(deep);
    ASSERT_TRUE(fs.set_current_directory(deep));
    const auto current = fs.current_directory();
    // Both sides go through long_path because the temporary folder's own path may be spelled with
    // 8.3 names.
    EXPECT_EQ(fs.long_path(current), fs.long_path(deep));

    const auto short_form = fs.short_path(current);
    // This needs a volume that makes 8.3 names; without them there would be no shorter form to
    // find.
    EXPECT_NE(short_form, current);
    EXPECT_EQ(short_form.find(L' '), std::wstring::npos) << short_form;
    // Every folder below the drive is an 8.3 name.
    for (std::size_t start = 3; start < short_form.size();) {
        // The walk starts at 3, past "C:\", so the path must begin with a drive letter. In
        // "C:\PROGRA~1\KORVEL~1" the first name ends at 11 and the next starts at 12. No separator
        // follows that one, so min turns npos into the size, 20, and start becomes 21, which ends
        // the loop.
        const auto end = std::min(short_form.find(L'\\', start), short_form.size());
        const auto name = short_form.substr(start, end - start);
        const auto dot = name.find(L'.');
        // The dot's position is also the length of the part before it, so one limit of 8 serves
        // names with and without an extension.
        EXPECT_LE(dot == std::wstring::npos ? name.size() : dot, 8u) << name;
        if (dot != std::wstring::npos) {
            EXPECT_LE(name.size() - dot - 1, 3u) << name;
        }
        start = end + 1;
    }
    EXPECT_EQ(fs.long_path(short_form), current);
    // Windows resolves ".." in the text of the path, so this looks for the long last name below
    // the shortened parent: both spellings may be mixed in one path.
    EXPECT_TRUE(fs.exists(short_form + L"\\..\\Korvel Launcher Folder"));

    // Without an entry there is no other form: the path comes back as given.
    EXPECT_EQ(fs.short_path(dir / L"No Such Folder Here"), dir / L"No Such Folder Here");
    EXPECT_EQ(fs.long_path(dir / L"NOSUCH~1"), dir / L"NOSUCH~1");
}

TEST_F(FileSystemTest, ChangingToAMissingFolderFailsAndKeepsTheCurrentOne) {
    ASSERT_TRUE(fs.set_current_directory(dir.path()));
    EXPECT_FALSE(fs.set_current_directory(dir / L"missing"));
    EXPECT_EQ(fs.current_directory(), dir.path());
}

TEST_F(FileSystemTest, PathsBeyondMaxPathAreNotCut) {
    std::wstring plain = dir.path();
    // A level adds 25 characters, or 26 from number 10 on, so the twenty add 510. With the four of
    // the prefix, the temporary folder's path needs at least 7 more to pass the 520 asserted
    // below. Each name alone stays far below the limit for a single name.
    for (int i = 0; i < 20; ++i) plain += L"\\level " + std::to_wstring(i) + L" with a long name";
    // The prefix lifts the MAX_PATH limit but also stops Windows from tidying the path, so what
    // follows must be absolute and use backslashes only.
    const std::wstring deep = L"\\\\?\\" + plain;
    ASSERT_GT(deep.size(), 2u * MAX_PATH);
    fs.create_directories(deep);
    ASSERT_TRUE(fs.exists(deep));

    ASSERT_TRUE(fs.write_file(deep + L"\\record.txt", "deep"));
    const auto entries = fs.list(deep);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, L"record.txt");
    EXPECT_EQ(fs.read_file(deep + L"\\record.txt"), "deep");

    const auto short_form = fs.short_path(deep);
    EXPECT_LT(short_form.size(), deep.size());
    EXPECT_TRUE(fs.exists(short_form + L"\\record.txt"));
    // wine gives "\\?\" paths back from GetLongPathNameW as they are, so the way back is
    // checked on the plain form (which Windows takes only in a long-path-aware process).
    const auto plain_short = fs.short_path(plain);
    EXPECT_LT(plain_short.size(), plain.size());
    EXPECT_EQ(fs.long_path(plain_short), plain);
}

TEST_F(FileSystemTest, CreateDirectoriesMakesEveryMissingLevel) {
    // The spellings that splitting at separators could trip over: blanks, a separator at the end,
    // forward slashes, and an empty level between two separators.
    const std::wstring cases[] = {
        dir / L"a b\\c d\\e",
        dir / L"trailing\\separator\\",
        dir / L"forward/slashes/too",
        dir / L"doubled\\\\separator",
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(testing::Message() << path);
        fs.create_directories(path);
        EXPECT_TRUE(fs.exists(path));
        fs.create_directories(path);  // everything there already: harmless
        EXPECT_TRUE(fs.exists(path));
    }

    // The relative path below is resolved against the process's current directory, so this must
    // come first.
    ASSERT_TRUE(fs.set_current_directory(dir.path()));
    fs.create_directories(L"relative\\levels");
    EXPECT_TRUE(fs.exists(dir / L"relative\\levels"));

    // A file in the way stops it quietly.
    test::write_bytes(dir / L"blocker", "");
    fs.create_directories(dir / L"blocker\\below");
    EXPECT_FALSE(fs.exists(dir / L"blocker\\below"));
}

TEST_F(FileSystemTest, CopyReplacesAnExistingTarget) {
    test::write_bytes(dir / L"new.ini", "new contents");
    // The old text has 37 characters and the new one 12, so a copy that wrote over the start
    // without cutting the file would leave a tail of 25.
    test::write_bytes(dir / L"old.ini", "old, and longer than the new contents");
    EXPECT_TRUE(fs.copy(dir / L"new.ini", dir / L"old.ini"));
    EXPECT_EQ(test::read_bytes(dir / L"old.ini"), "new contents");
    EXPECT_EQ(test::read_bytes(dir / L"new.ini"), "new contents");

    EXPECT_TRUE(fs.copy(dir / L"new.ini", dir / L"fresh.ini"));
    EXPECT_EQ(test::read_bytes(dir / L"fresh.ini"), "new contents");
    EXPECT_FALSE(fs.copy(dir / L"missing.ini", dir / L"other.ini"));
    // A copy that fails for want of a source must not leave an empty target behind.
    EXPECT_FALSE(fs.exists(dir / L"other.ini"));
}

// Onto a read-only target, Windows refuses the copy (access denied); wine running as root
// lets it through. Either way the result tells the truth and the target is whole, and
// deleting first (remove clears the flag) always makes way for the copy.
TEST_F(FileSystemTest, CopyOntoAReadOnlyTargetReportsWhatHappened) {
    test::write_bytes(dir / L"new.dll", "new");
    test::write_bytes(dir / L"old.dll", "old");
    ASSERT_TRUE(SetFileAttributesW((dir / L"old.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    const bool copied = fs.copy(dir / L"new.dll", dir / L"old.dll");
    EXPECT_EQ(test::read_bytes(dir / L"old.dll"), copied ? "new" : "old");

    test::write_bytes(dir / L"newer.dll", "newer");
    // Set again because a copy that went through may have given the target the attributes of its
    // source; remove must meet a read-only file in either case.
    ASSERT_TRUE(SetFileAttributesW((dir / L"old.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(fs.remove(dir / L"old.dll"));
    EXPECT_TRUE(fs.copy(dir / L"newer.dll", dir / L"old.dll"));
    EXPECT_EQ(test::read_bytes(dir / L"old.dll"), "newer");
}

TEST_F(FileSystemTest, RemoveDeletesOutrightEvenReadOnlyFiles) {
    test::write_bytes(dir / L"plain.txt", "x");
    test::write_bytes(dir / L"read only.txt", "x");
    ASSERT_TRUE(SetFileAttributesW((dir / L"read only.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_TRUE(fs.remove(dir / L"plain.txt"));
    EXPECT_FALSE(fs.exists(dir / L"plain.txt"));
    EXPECT_TRUE(fs.remove(dir / L"read only.txt"));
    EXPECT_FALSE(fs.exists(dir / L"read only.txt"));
    EXPECT_FALSE(fs.remove(dir / L"missing.txt"));

    CreateDirectoryW((dir / L"folder").c_str(), nullptr);
    // Folders are refused here, even empty ones; remove_directory is the call for them.
    EXPECT_FALSE(fs.remove(dir / L"folder"));
    EXPECT_TRUE(fs.exists(dir / L"folder"));
}

TEST_F(FileSystemTest, RemoveOfAFileInUseFailsAndKeepsItsReadOnlyFlag) {
    const auto path = dir / L"locked.txt";
    test::write_bytes(path, "x");
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // Share mode 0 keeps others from opening the file to delete it, but not from changing its
    // attributes. So remove can clear the read-only flag and only then be refused, and the flag
    // has to be back afterwards.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs.remove(path));
    CloseHandle(held);
    EXPECT_TRUE(fs.exists(path));
    EXPECT_TRUE(*fs.attributes(path) & platform::attr::read_only);
}

TEST_F(FileSystemTest, RenameNeverReplaces) {
    test::write_bytes(dir / L"a.txt", "a");
    test::write_bytes(dir / L"b.txt", "b");
    EXPECT_FALSE(fs.rename_no_replace(dir / L"a.txt", dir / L"b.txt"));
    EXPECT_EQ(test::read_bytes(dir / L"a.txt"), "a");
    EXPECT_EQ(test::read_bytes(dir / L"b.txt"), "b");

    EXPECT_TRUE(fs.rename_no_replace(dir / L"a.txt", dir / L"c.txt"));
    EXPECT_FALSE(fs.exists(dir / L"a.txt"));
    EXPECT_EQ(test::read_bytes(dir / L"c.txt"), "a");
}

TEST_F(FileSystemTest, ListGivesEveryEntryWithItsAttributes) {
    fs.create_directories(dir / L"klUtemp\\sub folder");
    const auto staging = dir / L"klUtemp";
    test::write_bytes(staging + L"\\Mercat.exe", "exe");
    test::write_bytes(staging + L"\\A Long File Name.dll", "dll!");
    test::write_bytes(staging + L"\\hidden.txt", "");
    test::write_bytes(staging + L"\\system.txt", "");
    test::write_bytes(staging + L"\\readonly.txt", "");
    ASSERT_TRUE(SetFileAttributesW((staging + L"\\hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW((staging + L"\\system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW((staging + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));

    std::map<std::wstring, platform::DirEntry> found;
    const auto listing = fs.list(staging);
    ASSERT_TRUE(listing);
    // Keyed by name, since the order of a listing is not fixed.
    for (const auto& entry : *listing) found[entry.name] = entry;
    // Asserted before the lookups below, because found[...] adds an empty entry for a name that is
    // not there and would change the count.
    ASSERT_EQ(found.size(), 6u);  // no "." or ".."
    EXPECT_TRUE(found.count(L"sub folder") &&
                found[L"sub folder"].attributes & platform::attr::directory);
    EXPECT_TRUE(found[L"hidden.txt"].attributes & platform::attr::hidden);
    EXPECT_TRUE(found[L"system.txt"].attributes & platform::attr::system);
    EXPECT_TRUE(found[L"readonly.txt"].attributes & platform::attr::read_only);
    EXPECT_FALSE(found[L"Mercat.exe"].attributes &
                 (platform::attr::directory | platform::attr::hidden | platform::attr::system));
    EXPECT_EQ(found[L"Mercat.exe"].size, 3u);
    EXPECT_EQ(found[L"A Long File Name.dll"].size, 4u);

    // A long name comes with an 8.3 alias that reaches the same file.
    const auto& alias = found[L"A Long File Name.dll"].short_name;
    EXPECT_NE(alias, L"A Long File Name.dll");
    EXPECT_EQ(alias.find(L' '), std::wstring::npos);
    EXPECT_EQ(test::read_bytes(staging + L"\\" + alias), "dll!");
    // "Mercat.exe" already fits the 8.3 form, and its entry must carry a short name all the same.
    EXPECT_FALSE(found[L"Mercat.exe"].short_name.empty());

    // A separator at the end of the folder's path changes nothing. value() throws on an empty
    // optional, so a refused listing fails the test instead of passing for an empty folder.
    EXPECT_EQ(fs.list(staging + L"\\").value().size(), 6u);
    // A folder that is not there holds nothing: that is an answer too.
    EXPECT_TRUE(fs.list(dir / L"missing").value().empty());
    EXPECT_TRUE(fs.list(staging + L"\\sub folder").value().empty());
    // A listing the system refuses is no answer (here: a file's name, not a folder's).
    EXPECT_FALSE(fs.list(staging + L"\\Mercat.exe"));
}

TEST_F(FileSystemTest, SameContentsComparesEveryByte) {
    std::string big(200 * 1024, '\0');
    // The bytes run through all 256 values before they repeat, since 7 is odd: 0, 7, 14 and so on,
    // with 252 at index 36 followed by 3.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::string late_difference = big;
    // One bit in the last of 204800 bytes differs, so a comparison that stops early, or looks at
    // sizes alone, would call the files the same.
    late_difference[big.size() - 1] ^= 1;
    test::write_bytes(dir / L"a", big);
    test::write_bytes(dir / L"same", big);
    test::write_bytes(dir / L"late", late_difference);
    test::write_bytes(dir / L"shorter", big.substr(0, big.size() - 1));
    test::write_bytes(dir / L"empty 1", "");
    test::write_bytes(dir / L"empty 2", "");

    EXPECT_TRUE(fs.same_contents(dir / L"a", dir / L"same"));
    EXPECT_TRUE(fs.same_contents(dir / L"empty 1", dir / L"empty 2"));
    EXPECT_FALSE(fs.same_contents(dir / L"a", dir / L"late"));
    EXPECT_FALSE(fs.same_contents(dir / L"a", dir / L"shorter"));
    EXPECT_FALSE(fs.same_contents(dir / L"a", dir / L"missing"));
    // Two files that cannot be read are not the same, even under one name.
    EXPECT_FALSE(fs.same_contents(dir / L"missing", dir / L"missing"));
}

TEST_F(FileSystemTest, WriteFileReplacesTheWholeFileAndReadFileGivesItBack) {
    const auto path = dir / L"record.dat";
    // The length is given because the text holds a zero byte, at which a plain conversion would
    // stop after 13 characters. The 22 are the 21 characters written here and the literal's
    // closing zero.
    const std::string binary("line 1\r\nzero \0 byte\n\xff", 22);
    EXPECT_TRUE(fs.write_file(path, std::string(100000, 'x')));
    EXPECT_TRUE(fs.write_file(path, binary));
    EXPECT_EQ(fs.read_file(path), binary);
    // Read by the helper too: line ends changed on writing and changed back on reading would not
    // show in read_file alone.
    EXPECT_EQ(test::read_bytes(path), binary);

    EXPECT_TRUE(fs.write_file(path, ""));
    // An empty file gives an empty string, which must stay distinct from the empty optional of a
    // failed read.
    EXPECT_EQ(fs.read_file(path), "");

    EXPECT_FALSE(fs.write_file(dir / L"missing folder\\record.dat", "x"));
    EXPECT_EQ(fs.read_file(dir / L"missing.dat"), std::nullopt);
    EXPECT_EQ(fs.read_file(dir.path()), std::nullopt);
}

TEST_F(FileSystemTest, CreateAndRemoveOneFolder) {
    EXPECT_TRUE(fs.create_directory(dir / L"one"));
    // Unlike create_directories, this reports a folder that is already there as a failure, and
    // makes one level only.
    EXPECT_FALSE(fs.create_directory(dir / L"one"));
    EXPECT_FALSE(fs.create_directory(dir / L"two\\levels"));
    test::write_bytes(dir / L"one\\file", "");
    EXPECT_FALSE(fs.remove_directory(dir / L"one"));
    DeleteFileW((dir / L"one\\file").c_str());
    EXPECT_TRUE(fs.remove_directory(dir / L"one"));
    EXPECT_FALSE(fs.exists(dir / L"one"));
}

// A failed call leaves its own error, never the one before it: the installer reads "not
// there" from it, and a stale "file not found" after a failed read would take a batch's
// record for missing and start the program on a mixed folder.
TEST_F(FileSystemTest, EveryFailedCallLeavesItsOwnError) {
    const auto file = dir / L"held.dat";
    test::write_bytes(file, "x");
    ASSERT_TRUE(CreateDirectoryW((dir / L"full").c_str(), nullptr));
    test::write_bytes(dir / L"full\\file", "x");
    const HANDLE held =
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const struct {
        const char* what;
        std::function<bool()> call;  // true when it failed
        DWORD error;
    } cases[] = {
        {"a read of a file held unshared", [&] { return !fs.read_file(file); },
         ERROR_SHARING_VIOLATION},
        {"a read of a folder", [&] { return !fs.read_file(dir.path()); }, ERROR_ACCESS_DENIED},
        {"the size of a missing file", [&] { return !fs.file_size(dir / L"missing"); },
         ERROR_FILE_NOT_FOUND},
        {"a folder removed with a file in it", [&] { return !fs.remove_directory(dir / L"full"); },
         ERROR_DIR_NOT_EMPTY},
        {"a missing folder made current",
         [&] { return !fs.set_current_directory(dir / L"missing"); }, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts a known error in place before each case. None of the cases expects "already
        // exists", so a call that fails without setting its own error is caught by the last check.
        ASSERT_FALSE(fs.create_directory(dir.path()));  // leaves "already exists"
        ASSERT_EQ(fs.last_error(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
        ASSERT_TRUE(c.call());
        EXPECT_EQ(fs.last_error(), static_cast<std::uint32_t>(c.error));
    }
    // Released before the fixture removes its folder, as a file held unshared cannot be deleted.
    CloseHandle(held);
}

}  // namespace
}  // namespace korvel::win32
