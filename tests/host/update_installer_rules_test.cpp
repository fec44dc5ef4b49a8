// The update installer against Windows' own file rules, as the host file system keeps them
// (fakes.h): scanners at any step, undo and recovery included; programs running from the
// program folder in other sessions; power cuts; permissions; volumes that cannot be told;
// and two faults at once. Whatever happens, a run that would start the accounting program
// leaves every program file whole and all of one version, and the next start ends the batch.
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <map>

#include "update/install_batch.h"
#include "update/install_plan.h"
#include "update/update_installer.h"
#include "tests/host/fakes.h"
#include "tests/host/install_checks.h"

namespace korvel::update {
namespace {

constexpr wchar_t kFolder[] = L"C:\\Ostrel Korvel";

std::wstring in(const std::wstring& relative) { return std::wstring(kFolder) + L"\\" + relative; }

struct Program {
    const wchar_t* name;
    const char* old_contents;
    const char* new_contents;
};
// A batch of two DLLs and the accounting program itself, b.dll read-only.
const Program kProgram[] = {
    {L"a.dll", "a-old", "a-new"}, {L"b.dll", "b-old", "b-new"}, {L"mercat.exe", "m-old", "m-new"}};

// `on_disk`: whether the staged files' data is on disk (staged long ago) or was written
// just before the start, so that a power cut would zero it.
void make_batch(fake::FileSystem& files, bool one_volume, bool on_disk = true) {
    files.one_volume = one_volume;
    files.add_folder(L"C:\\");
    files.add_folder(kFolder);
    files.cwd = kFolder;
    files.add_folder(in(L"klUtemp"));
    for (const Program& p : kProgram) {
        files.add_file(in(p.name), p.old_contents,
                       p.name == std::wstring(L"b.dll") ? platform::attr::read_only : 0);
        files.add_file(in(std::wstring(L"klUtemp\\") + p.name), p.new_contents);
        files.node(in(std::wstring(L"klUtemp\\") + p.name))->on_disk = on_disk;
    }
    files.add_file(in(L"korvel.exe"), "launcher");
}

enum class Version { old_files, new_files, mixed };

// Every program file whole (its old or its new bytes, never zeros or a part) and all of
// one version.
Version program_files(const fake::FileSystem& files) {
    bool all_old = true, all_new = true;
    for (const Program& p : kProgram) {
        const std::string now = files.contents(in(p.name));
        all_old = all_old && now == p.old_contents;
        all_new = all_new && now == p.new_contents;
    }
    return all_old ? Version::old_files : all_new ? Version::new_files : Version::mixed;
}

InstallResult install(fake::FileSystem& files) {
    std::vector<platform::DirEntry> staged;
    return install_staged_files(files, staged);
}

// The promises of every run (install_checks.h): the program is started only on whole files
// of one version, with their folder's permissions; no old file is lost, none holds another's
// bytes.
void no_start_on_a_mixed_folder(InstallResult result, const fake::FileSystem& files) {
    std::vector<test::ProgramFile> batch;
    for (const Program& p : kProgram) batch.push_back({p.name, p.old_contents, p.new_contents});
    test::expect_sound(files, kFolder, batch, test::starts_program(result));
}

// A later start, the faults gone and the scanners done, installs the batch and leaves
// nothing of the installer's own behind.
void next_start_installs(fake::FileSystem files) {
    files.fail_at = files.crash_at = -1;
    files.crashed = false;
    files.on_operation = nullptr;
    files.wait_for_retry(std::chrono::milliseconds(60000));
    (void)install(files);
    EXPECT_EQ(program_files(files), Version::new_files);
    for (const auto& path : files.paths())
        EXPECT_EQ(fake::lower(path).find(L"~korvel"), std::wstring::npos)
            << "left behind: " << std::string(path.begin(), path.end());
}

// The number of counted operations of an undisturbed run.
int operations_of_a_run(bool one_volume) {
    fake::FileSystem files;
    make_batch(files, one_volume);
    EXPECT_EQ(install(files), InstallResult::installed);
    EXPECT_EQ(program_files(files), Version::new_files);
    return files.operations;
}

class WindowsRules : public ::testing::TestWithParam<bool> {};  // moved or copied

TEST_P(WindowsRules, AScannerAtAnyStepIsWaitedOut) {
    const int total = operations_of_a_run(GetParam());
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE("a scanner opens the file of operation " + std::to_string(k));
        fake::FileSystem files;
        make_batch(files, GetParam());
        files.on_operation = [&files, k](int operation, const std::wstring& path) {
            if (operation == k) (void)files.scan(path, 300);
        };
        const InstallResult result = install(files);
        EXPECT_EQ(result, InstallResult::installed);
        EXPECT_EQ(program_files(files), Version::new_files);
        no_start_on_a_mixed_folder(result, files);
        EXPECT_FALSE(files.has(in(L"klUtemp\\~korvel-install")));
    }
}

// A step fails for good, and a scanner then opens the file of any later step, undo and
// its retries included: for a moment (the batch is undone, never left half-way) or for
// longer than the installer waits (the run may end without the program, never on a mixed
// folder).
TEST_P(WindowsRules, AFailureThenAScannerAtAnyLaterStep) {
    const int total = operations_of_a_run(GetParam());
    for (const long long scan_ms : {300LL, 10000LL}) {
        for (int k = 0; k < total; ++k) {
            for (int j = k + 1; j < total + 40; ++j) {
                SCOPED_TRACE("operation " + std::to_string(k) + " fails, a scanner for " +
                             std::to_string(scan_ms) + " ms at operation " + std::to_string(j));
                fake::FileSystem files;
                make_batch(files, GetParam());
                files.fail_at = k;
                files.on_operation = [&files, j, scan_ms](int operation, const std::wstring& path) {
                    if (operation == j) (void)files.scan(path, scan_ms);
                };
                const InstallResult result = install(files);
                no_start_on_a_mixed_folder(result, files);
                if (scan_ms < 1000) {
                    EXPECT_NE(result, InstallResult::unfinished);
                }
                next_start_installs(files);
            }
        }
    }
}

// Unlike a kill, a power cut loses data that was not flushed: the staged files here were
// written just before the start. Cut at any step, and again at any step of the recovery,
// every program file is whole and of one version once the next start has recovered.
TEST_P(WindowsRules, APowerCutAtAnyStepAndAgainDuringTheRecovery) {
    const int total = operations_of_a_run(GetParam());
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE("power cut at operation " + std::to_string(k));
        fake::FileSystem files;
        make_batch(files, GetParam(), false);
        files.crash_at = k;
        EXPECT_THROW((void)install(files), fake::SimulatedCrash);
        files.crashed = false;
        files.crash_at = -1;
        files.power_cut();

        fake::FileSystem measured = files;
        const int first = measured.operations;
        EXPECT_NE(install::recover(measured, kFolder), install::Recovery::unfinished);
        no_start_on_a_mixed_folder(InstallResult::nothing_to_install, measured);
        for (int j = first; j < measured.operations; ++j) {
            SCOPED_TRACE("and at operation " + std::to_string(j) + " of the recovery");
            fake::FileSystem again = files;
            again.crash_at = j;
            EXPECT_THROW((void)install::recover(again, kFolder), fake::SimulatedCrash);
            again.crashed = false;
            again.crash_at = -1;
            again.power_cut();
            EXPECT_EQ(install::recover(again, kFolder), install::Recovery::clear);
            no_start_on_a_mixed_folder(InstallResult::nothing_to_install, again);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StagedFiles, WindowsRules, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Moved" : "Copied";
                         });

// On a terminal server, others run the program and its DLLs from the program folder all
// day. Their files are renamed aside, not replaced; what cannot be deleted yet goes at a
// later start, and such files never pile up.
TEST(WindowsRulesInUse, AnUpdateLandsWhileTheProgramRunsInAnotherSession) {
    fake::FileSystem files;
    make_batch(files, true);
    const int program = files.run_image(in(L"mercat.exe"));
    const int dll = files.run_image(in(L"a.dll"));
    ASSERT_NE(program, 0);
    ASSERT_NE(dll, 0);
    EXPECT_EQ(install(files), InstallResult::installed);
    EXPECT_EQ(program_files(files), Version::new_files);
    const auto leftovers = [&] {
        int count = 0;
        for (const auto& path : files.paths())
            if (fake::lower(path).find(L"~korvel-old-") != std::wstring::npos) ++count;
        return count;
    };
    EXPECT_EQ(leftovers(), 2);  // the old program and DLL, still running

    // The next update lands too, the old files still running; b.dll's old file goes at once.
    files.add_file(in(L"klUtemp\\b.dll"), "b-newer");
    files.add_file(in(L"klUtemp\\a.dll"), "a-newer");
    EXPECT_EQ(install(files), InstallResult::installed);
    EXPECT_EQ(files.contents(in(L"b.dll")), "b-newer");
    EXPECT_EQ(files.contents(in(L"a.dll")), "a-newer");
    EXPECT_EQ(leftovers(), 2);

    // Once they have ended, a start deletes them and the installer's folder.
    files.close(program);
    files.close(dll);
    std::vector<platform::DirEntry> staged;
    InstallReport report;
    EXPECT_EQ(install_updates(files, staged, report, {}), InstallResult::nothing_to_install);
    EXPECT_EQ(leftovers(), 0);
    EXPECT_FALSE(files.has(in(L"klUtemp\\~korvel-install")));
}

// A file moved into place keeps the permissions it was staged with, unless they are
// replaced: a file downloaded into one user's profile would be readable by that user only.
// One whose permissions may not be changed is copied, and a copy has its folder's.
TEST(WindowsRulesPermissions, InstalledFilesHaveTheProgramFolders) {
    fake::FileSystem files;
    make_batch(files, true);
    files.node(in(L"klUtemp\\a.dll"))->permissions = L"anna only";
    files.node(in(L"klUtemp\\b.dll"))->permissions = L"anna only";
    files.node(in(L"klUtemp\\b.dll"))->permissions_fixed = true;
    EXPECT_EQ(install(files), InstallResult::installed);
    EXPECT_EQ(program_files(files), Version::new_files);
    for (const Program& p : kProgram)
        EXPECT_EQ(files.node(in(p.name))->permissions, fake::FileSystem::inherited_from(kFolder))
            << std::string(p.name, p.name + wcslen(p.name));
}

// A volume whose serial cannot be told (0) is never taken for klUtemp's, nor for another:
// the move is tried, and where the volumes differ after all (the rename fails, changing
// nothing) the file is copied. Where a moved file cannot be given its folder's permissions,
// it goes back to klUtemp and is copied too. Either way the batch's undo and end hold.
TEST(WindowsRulesVolumes, AMoveThatCannotBeIsACopy) {
    struct Case {
        const char* what;
        bool one_volume, permissions_refused;
    };
    for (const Case& c : {Case{"volumes that cannot be told, one after all", true, false},
                          Case{"volumes that cannot be told, two after all", false, false},
                          Case{"permissions that cannot be set", true, true}}) {
        SCOPED_TRACE(c.what);
        const auto batch = [&c](fake::FileSystem& files) {
            make_batch(files, c.one_volume);
            files.volume_serials_unknown = true;
            files.folder_permissions_refused = c.permissions_refused;
        };
        fake::FileSystem files;
        batch(files);
        install::RetryBudget listing(files);
        auto staged = *install::list_staged_files(kFolder, listing);
        install::PlanFailure failure;
        const auto entries = install::plan_batch(files, kFolder, staged, failure);
        ASSERT_TRUE(entries);
        for (const auto& entry : *entries) {
            EXPECT_TRUE(entry.moved || entry.target == L"b.dll");  // b.dll is read-only: copied
            EXPECT_EQ(entry.aside.find(L"~korvel-install"), std::wstring::npos)
                << "set aside where a rename may not reach";
        }
        EXPECT_EQ(install(files), InstallResult::installed);
        EXPECT_EQ(program_files(files), Version::new_files);
        for (const auto& path : files.paths())
            EXPECT_EQ(fake::lower(path).find(L"~korvel"), std::wstring::npos);
        EXPECT_FALSE(files.has(in(L"klUtemp\\a.dll")));

        // Killed at any step, the next start ends the batch either way.
        fake::FileSystem measured;
        batch(measured);
        EXPECT_EQ(install(measured), InstallResult::installed);
        const int total = measured.operations;
        for (int k = 0; k < total; ++k) {
            SCOPED_TRACE("killed at operation " + std::to_string(k));
            fake::FileSystem killed;
            batch(killed);
            killed.crash_at = k;
            EXPECT_THROW((void)install(killed), fake::SimulatedCrash);
            killed.crashed = false;
            killed.crash_at = -1;
            EXPECT_EQ(install::recover(killed, kFolder), install::Recovery::clear);
            EXPECT_NE(program_files(killed), Version::mixed);
            next_start_installs(killed);
        }
    }
}

}  // namespace
}  // namespace korvel::update
