// The update installer's holds on real files: the copy that keeps its source unchanged
// until it goes, the hold of a file that is moved instead, and the lock that one launcher
// at a time can take.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "update/update_installer.h"
#include "killable_file_system.h"
#include "platform/win32/system/file_system.h"
#include "platform/win32/text_conversion.h"
#include "platform/win32/unique_any.h"
#include "test_support.h"

namespace korvel::win32 {
namespace {

using test::TempFolder;

// Shares everything with other handles, so a refusal comes from the other handle's share mode or
// from the file itself, such as its read-only attribute. A missing file gives false too, and a
// successful open is closed again on return.
bool opens_for_writing(const std::wstring& path) {
    const unique_file file(CreateFileW(path.c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(file);
}

TEST(CopyHeld, CopiesOnceAndKeepsTheSourceUnchangedUntilItGoes) {
    TempFolder dir;
    Win32FileSystem files;
    // The size is odd, 3,145,745 bytes, so no even block size divides it: a copy made in blocks
    // must get a short last block right.
    const std::string bytes(3 * 1024 * 1024 + 17, 'x');
    test::write_bytes(dir / L"staged.dll", bytes);
    ASSERT_TRUE(SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    WIN32_FILE_ATTRIBUTE_DATA source{};
    // Taken before the copy, so that the copy's write time is compared with what the source had at
    // the start.
    ASSERT_TRUE(GetFileAttributesExW((dir / L"staged.dll").c_str(), GetFileExInfoStandard, &source));

    auto held = files.copy_held(dir / L"staged.dll", dir / L"copy.tmp");
    ASSERT_TRUE(held);
    EXPECT_EQ(test::read_bytes(dir / L"copy.tmp"), bytes);
    WIN32_FILE_ATTRIBUTE_DATA copy{};
    ASSERT_TRUE(GetFileAttributesExW((dir / L"copy.tmp").c_str(), GetFileExInfoStandard, &copy));
    EXPECT_TRUE(copy.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(CompareFileTime(&copy.ftLastWriteTime, &source.ftLastWriteTime), 0);

    // The read-only attribute alone would refuse a writer. It is cleared for this check so that
    // only the hold can be the reason, then set again so that the removal has to deal with a
    // read-only source.
    SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(opens_for_writing(dir / L"staged.dll")) << "the held file could be changed";
    SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(held->remove_if_same_as(dir / L"copy.tmp"));
    // The source is looked for only after the hold is gone, because Windows can keep a deleted
    // file's name in place until its last handle is closed.
    held.reset();
    EXPECT_FALSE(test::read_bytes(dir / L"staged.dll")) << "the read-only source stayed";
    EXPECT_EQ(test::read_bytes(dir / L"copy.tmp"), bytes);
}

// Both refusals must leave the folder as it was: the taken name keeps its bytes, and the failed
// copy leaves no file under its new name.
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
    // The writer shares reading, so a reader that tolerates writers could copy the file half
    // written. The copy has to insist that nobody is writing.
    EXPECT_FALSE(files.copy_held(dir / L"staged.dll", dir / L"copy.tmp"));
    EXPECT_FALSE(test::read_bytes(dir / L"copy.tmp")) << "a copy was left behind";
}

TEST(Hold, MovesTheHeldFileItselfAndRefusesOneBeingWrittenOrAFolder) {
    TempFolder dir;
    Win32FileSystem files;
    test::write_bytes(dir / L"staged.dll", "new");
    test::write_bytes(dir / L"target.dll", "old");
    {
        // Still being written by the program that stages it: it waits for the next batch.
        const unique_file writer(CreateFileW((dir / L"staged.dll").c_str(), GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
        // The writer lives only in this block. Were it still open below, it would cause the
        // refusals meant to come from the read-only attribute and the folder.
        ASSERT_TRUE(writer);
        EXPECT_FALSE(files.hold_to_move(dir / L"staged.dll"));
        EXPECT_EQ(files.last_error(), DWORD{ERROR_SHARING_VIOLATION});
    }
    // A read-only file may not be written, so it cannot be flushed through the hold: access
    // denied, and the installer copies it instead.
    ASSERT_TRUE(SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(files.hold_to_move(dir / L"staged.dll"));
    EXPECT_EQ(files.last_error(), DWORD{ERROR_ACCESS_DENIED});
    // Made writable again so that the hold below can be taken, and so that the later refusals to
    // write and delete are due to the hold and not to the attribute.
    ASSERT_TRUE(SetFileAttributesW((dir / L"staged.dll").c_str(), FILE_ATTRIBUTE_NORMAL));
    CreateDirectoryW((dir / L"folder").c_str(), nullptr);
    EXPECT_FALSE(files.hold_to_move(dir / L"folder"));

    auto held = files.hold_to_move(dir / L"staged.dll");
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->flush_to_disk());
    // Nobody can change it, nor put another file in its place, until it has moved.
    EXPECT_FALSE(opens_for_writing(dir / L"staged.dll")) << "the held file could be changed";
    // Renaming and deleting by path both need delete access to the file, which the hold must keep
    // from others while it can still rename the file itself.
    EXPECT_FALSE(MoveFileW((dir / L"staged.dll").c_str(), (dir / L"renamed.dll").c_str()));
    EXPECT_FALSE(DeleteFileW((dir / L"staged.dll").c_str()));
    // Never onto a name in use; a free name is taken.
    EXPECT_FALSE(held->rename_no_replace(dir / L"target.dll"));
    EXPECT_EQ(files.last_error(), DWORD{ERROR_ALREADY_EXISTS});
    CreateDirectoryW((dir / L"program").c_str(), nullptr);
    // The same hold is used again after the refused rename: the failure leaves the file under its
    // old name and the hold still able to move it.
    EXPECT_TRUE(held->rename_no_replace(dir / L"program\\target.dll"));
    EXPECT_TRUE(held->take_folder_permissions());
    held.reset();
    // Read after the reset, when the hold no longer limits who may open the file. The old target
    // proves that the refused rename replaced nothing, and the missing renamed.dll that MoveFileW
    // did nothing.
    EXPECT_EQ(test::read_bytes(dir / L"program\\target.dll"), "new");
    EXPECT_EQ(test::read_bytes(dir / L"target.dll"), "old");
    EXPECT_FALSE(test::read_bytes(dir / L"staged.dll"));
    EXPECT_FALSE(test::read_bytes(dir / L"renamed.dll"));
}

TEST(InstallerLock, OneHolderAtATimeAndNothingLeftAfterIt) {
    TempFolder dir;
    Win32FileSystem first, second;
    const std::wstring lock = dir / L"~korvel-install.lock";
    {
        auto taken = first.try_lock(lock);
        ASSERT_TRUE(taken.lock);
        EXPECT_TRUE(taken.lock->still_held());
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

// Only "file not found" and "path not found" say that nothing bears a name; any other
// failure leaves the question open.
TEST(LookUp, SaysNotThereOnlyWhenTheSystemSaysSo) {
    TempFolder dir;
    Win32FileSystem files;
    test::write_bytes(dir / L"a.dll", "a");
    ASSERT_TRUE(SetFileAttributesW((dir / L"a.dll").c_str(), FILE_ATTRIBUTE_READONLY));
    CreateDirectoryW((dir / L"sub").c_str(), nullptr);
    struct Case {
        const wchar_t* name;
        platform::LookUp::Answer answer;
        std::uint32_t attribute;  // one that the answer has, when there
    };
    using Answer = platform::LookUp::Answer;
    for (const Case& c : {Case{L"a.dll", Answer::there, platform::attr::read_only},
                          Case{L"sub", Answer::there, platform::attr::directory},
                          Case{L"missing.dll", Answer::not_there, 0},
                          Case{L"missing folder\\a.dll", Answer::not_there, 0},
                          Case{L"bad\"name", Answer::no_answer, 0}}) {
        SCOPED_TRACE(to_utf8(c.name));
        const platform::LookUp answer = files.look_up(dir / c.name);
        EXPECT_EQ(answer.answer, c.answer) << "error " << answer.error;
        if (c.answer == Answer::there) {
            EXPECT_TRUE(answer.attributes & c.attribute);
        } else {
            EXPECT_EQ(answer.error, files.last_error());
            EXPECT_EQ(platform::not_there(answer.error), c.answer == Answer::not_there);
        }
    }
    // A file held without any sharing is still answered for.
    const unique_file alone(CreateFileW((dir / L"sub\\alone.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(alone);
    EXPECT_TRUE(files.look_up(dir / L"sub\\alone.dat").there());
}

// Making a name answers from the file system itself: taken, whatever holds it; free, and
// nothing is left; or its folder missing.
TEST(LookUp, ByMakingTellsTakenFreeAndAMissingFolderApartAndLeavesNothing) {
    TempFolder dir;
    Win32FileSystem files;
    test::write_bytes(dir / L"a.dll", "a");
    CreateDirectoryW((dir / L"sub").c_str(), nullptr);
    const unique_file alone(CreateFileW((dir / L"alone.dat").c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(alone);
    using Answer = platform::LookUp::Answer;
    const struct {
        const wchar_t* name;
        Answer answer;
        std::uint32_t error;
    } cases[] = {
        {L"a.dll", Answer::there, ERROR_FILE_EXISTS},
        {L"sub", Answer::there, ERROR_FILE_EXISTS},
        {L"alone.dat", Answer::there, ERROR_FILE_EXISTS},
        {L"free.dat", Answer::not_there, 0},
        {L"missing folder\\a.dll", Answer::not_there, platform::error::path_not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.name));
        const platform::LookUp answer = files.look_up_by_making(dir / c.name);
        EXPECT_EQ(answer.answer, c.answer) << "error " << answer.error;
        if (c.answer == Answer::there) {
            EXPECT_TRUE(answer.error == ERROR_FILE_EXISTS || answer.error == ERROR_ALREADY_EXISTS)
                << answer.error;
        } else {
            EXPECT_EQ(answer.error, c.error);
        }
    }
    EXPECT_EQ(test::read_bytes(dir / L"a.dll"), "a");
    EXPECT_EQ(GetFileAttributesW((dir / L"free.dat").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the made name is left";
}

TEST(UniqueStamp, NeverTheSameTwice) {
    Win32FileSystem files;
    std::uint64_t last = files.unique_stamp();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t next = files.unique_stamp();
        ASSERT_GT(next, last);
        last = next;
    }
}

// Whether a folder passes permissions on to files, read from its list.
TEST(FolderPermissions, PassedOnOnlyByAnEntryThatFilesInherit) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    const auto list_with = [&](DWORD flags) {
        std::vector<unsigned char> buffer(sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone)));
        auto* acl = reinterpret_cast<PACL>(buffer.data());
        EXPECT_TRUE(InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION));
        EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, 0, GENERIC_READ, everyone));
        if (flags != DWORD(-1)) {
            EXPECT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, flags, GENERIC_ALL, everyone));
        }
        return buffer;
    };
    EXPECT_FALSE(passes_on_to_files(nullptr));
    EXPECT_FALSE(passes_on_to_files(reinterpret_cast<ACL*>(list_with(DWORD(-1)).data())));
    EXPECT_FALSE(passes_on_to_files(reinterpret_cast<ACL*>(list_with(CONTAINER_INHERIT_ACE).data())));
    EXPECT_TRUE(passes_on_to_files(reinterpret_cast<ACL*>(list_with(OBJECT_INHERIT_ACE).data())));
    EXPECT_TRUE(passes_on_to_files(
        reinterpret_cast<ACL*>(list_with(OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE).data())));
    FreeSid(everyone);
}

// A folder that passes no permissions on to files: a reset to them would leave a moved file
// with an empty list, so it is refused, and the installer copies the file instead. Where the
// volume keeps no permissions (as wine's says), there is nothing to reset.
TEST(Hold, RefusesToResetAFileToAFolderThatPassesNothingOn) {
    TempFolder dir;
    Win32FileSystem files;
    const std::wstring closed = dir / L"closed";
    ASSERT_TRUE(CreateDirectoryW(closed.c_str(), nullptr));
    // Everyone may do everything in the folder itself, and nothing is passed on.
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    std::vector<unsigned char> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(everyone));
    auto* acl = reinterpret_cast<PACL>(buffer.data());
    ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone));
    std::wstring name = closed;
    const DWORD set = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, acl, nullptr);
    FreeSid(everyone);
    PACL kept = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(closed.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &kept, nullptr, &raw),
              DWORD{ERROR_SUCCESS});
    const unique_local descriptor(raw);
    if (set != ERROR_SUCCESS || passes_on_to_files(kept))
        GTEST_SKIP() << "the folder's permissions were not kept as set (wine keeps its own)";
    test::write_bytes(closed + L"\\staged.dll", "new");
    auto held = files.hold_to_move(closed + L"\\staged.dll");
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->take_folder_permissions());
    EXPECT_EQ(files.last_error(), DWORD{ERROR_NO_INHERITANCE});
    held.reset();
    EXPECT_EQ(test::read_bytes(closed + L"\\staged.dll"), "new") << "the file was changed";
}

}  // namespace
}  // namespace korvel::win32

namespace korvel::test {
// Where a failure shows the parameter: the case's name, not the enum's bytes.
static void PrintTo(InstallPath path, std::ostream* out) {
    *out << (path == InstallPath::moves ? "Moved" : "Copied");
}
}  // namespace korvel::test

namespace korvel::update {
namespace {

using test::Killed;
using test::KillableFileSystem;
using test::stage_batch;

// Runs its test once for each way of installing; the parameter is handed to KillableFileSystem.
class KilledFastInstall : public ::testing::TestWithParam<test::InstallPath> {};

// One undisturbed run counts the file operations; then each of them in turn is the point where a
// fresh run is killed, and a second run on the same folder must finish the job. With a count of
// 12, k goes from 0 to 11.
TEST_P(KilledFastInstall, TheNextStartEndsTheBatchAtEveryPoint) {
    // Compared as a whole with the folder's tree, so a leftover file fails the test just as a
    // missing or outdated one does.
    const std::map<std::wstring, std::string> installed = {
        {L"a.dll", "a-new"}, {L"ro.dat", "ro-new"}, {L"new.txt", "n"}, {L"klUtemp", "<dir>"}};
    int total = 0;
    {
        test::TempFolder dir;
        stage_batch(dir);
        KillableFileSystem files(GetParam());
        std::vector<platform::DirEntry> staged;
        ASSERT_EQ(install_staged_files(files, staged), InstallResult::installed);
        ASSERT_EQ(test::tree(dir.path()), installed);
        total = files.operations;
    }
    // With a count of zero the loop below would not run and the test would pass without killing
    // anything.
    ASSERT_GT(total, 10);
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE("killed at operation " + std::to_string(k));
        // Each kill point gets its own folder and batch, since the run before has already
        // installed its files.
        test::TempFolder dir;
        stage_batch(dir);
        {
            KillableFileSystem files(GetParam());
            files.crash_at = k;
            std::vector<platform::DirEntry> staged;
            // Also checks that operation k is really reached: a run that ends without being killed
            // fails here.
            EXPECT_THROW((void)install_staged_files(files, staged), Killed);
        }  // the killed run's holds go with it, as a process's handles do
        // The restart uses the real file system, with no kill point, in the state the killed run
        // left on disk.
        win32::Win32FileSystem next_start;
        std::vector<platform::DirEntry> staged;
        (void)install_staged_files(next_start, staged);
        // The second run's result is passed over; the tree alone decides, and it must be the same
        // wherever the kill came.
        EXPECT_EQ(test::tree(dir.path()), installed);
    }
}

INSTANTIATE_TEST_SUITE_P(StagedFiles, KilledFastInstall,
                         ::testing::Values(test::InstallPath::copies, test::InstallPath::moves),
                         [](const ::testing::TestParamInfo<test::InstallPath>& param_info) {
                             // Names the two runs in the test's output, which would otherwise end
                             // in /0 and /1. GoogleTest needs these names to be unique.
                             return param_info.param == test::InstallPath::moves ? "Moved"
                                                                                 : "Copied";
                         });

}  // namespace
}  // namespace korvel::update
