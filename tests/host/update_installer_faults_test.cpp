// The update installer when things go wrong: any single operation failing, the process
// killed at any operation (and again during the recovery), a disk that fills up. In every
// case no program file is lost or mixed, and no staged file is lost.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "update/install_batch.h"
#include "update/update_installer.h"
#include "tests/host/fakes.h"
#include "tests/host/install_checks.h"

namespace korvel::update {
namespace {

constexpr wchar_t kFolder[] = L"C:\\Ostrel Korvel";
const wchar_t* const kTargets[] = {L"a.dll", L"ro.dat", L"new.txt"};

using Snapshot = std::map<std::wstring, std::string>;

// Three staged files: one replaces its namesake, one a read-only namesake, one is new;
// beside them, what the installer must leave alone. On one volume the staged files are
// moved into place, else copied.
void make_batch(fake::FileSystem& files, bool one_volume) {
    files.one_volume = one_volume;
    files.add_folder(L"C:\\");
    files.add_folder(kFolder);
    files.cwd = kFolder;
    const std::wstring f = std::wstring(kFolder) + L"\\";
    files.add_file(f + L"a.dll", std::string(40, 'a'));
    files.add_file(f + L"ro.dat", std::string(50, 'r'), platform::attr::read_only);
    files.add_file(f + L"mercat.exe", "accounting program");
    files.add_file(f + L"korvel.exe", "launcher");
    files.add_folder(f + L"klUtemp");
    files.add_file(f + L"klUtemp\\a.dll", std::string(60, 'A'));
    files.add_file(f + L"klUtemp\\ro.dat", std::string(70, 'R'));
    files.add_file(f + L"klUtemp\\new.txt", std::string(30, 'N'));
    files.add_file(f + L"klUtemp\\KORVEL.EXE", "new launcher");
    files.add_file(f + L"klUtemp\\hidden.dll", "hidden", platform::attr::hidden);
    files.add_folder(f + L"klUtemp\\sub");
    files.add_file(f + L"klUtemp\\sub\\inner.dll", "inner");
}

Snapshot snapshot(const fake::FileSystem& files) {
    Snapshot out;
    for (const auto& path : files.paths()) {
        const auto* node = files.node(path);
        out[fake::lower(path)] =
            node->directory ? "<dir>"
                            : node->contents + " [" + std::to_string(node->attributes) + "]";
    }
    return out;
}

std::wstring at(const std::wstring& relative) {
    return fake::lower(std::wstring(kFolder) + L"\\" + relative);
}

// Kills a run of the batch at the first operation (of those counted) that `here` picks
// out, given each one's log line in lower case in turn; the files stay as the kill left
// them.
void kill_at(fake::FileSystem& files, const std::function<bool(const std::wstring&)>& here) {
    fake::FileSystem probe = files;
    std::vector<platform::DirEntry> staged;
    (void)install_staged_files(probe, staged);
    int k = 0;
    for (const auto& line : probe.log) {
        const std::wstring op = line.substr(0, line.find(L' '));
        if (op == L"exists" || op == L"create_directories" || op == L"chdir") continue;
        if (here(fake::lower(line))) break;
        ++k;
    }
    ASSERT_LT(k, probe.operations);
    files.crash_at = k;
    EXPECT_THROW((void)install_staged_files(files, staged), fake::SimulatedCrash);
    files.crashed = false;
    files.crash_at = -1;
}

class InstallerFaults : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fake::FileSystem files;
        make_batch(files, GetParam());
        old_ = snapshot(files);
        std::vector<platform::DirEntry> staged;
        ASSERT_EQ(install_staged_files(files, staged), InstallResult::installed);
        new_ = snapshot(files);
        operations_ = files.operations;
        // The batch as it should end, spelled out once so the reference itself is checked.
        ASSERT_EQ(new_.at(at(L"a.dll")), std::string(60, 'A') + " [0]");
        ASSERT_EQ(new_.at(at(L"ro.dat")), std::string(70, 'R') + " [0]");
        ASSERT_EQ(new_.at(at(L"new.txt")), std::string(30, 'N') + " [0]");
        ASSERT_EQ(new_.count(at(L"klUtemp\\a.dll")), 0u);
        ASSERT_EQ(new_.size(), old_.size() - 3 + 1);  // three staged files went, one file came
    }

    enum class Program { old, fresh };

    // The program files are all old or all new, each whole and with its attributes.
    Program program_files(const fake::FileSystem& files) const {
        const Snapshot now = snapshot(files);
        bool all_old = true, all_new = true;
        for (const wchar_t* name : kTargets) {
            const auto key = at(name);
            const std::string here = now.count(key) ? now.at(key) : "<missing>";
            const std::string was = old_.count(key) ? old_.at(key) : "<missing>";
            all_old = all_old && here == was;
            all_new = all_new && here == new_.at(key);
        }
        EXPECT_TRUE(all_old || all_new) << "a mixed or damaged program folder";
        for (const wchar_t* name : {L"mercat.exe", L"korvel.exe"})
            EXPECT_EQ(now.at(at(name)), old_.at(at(name)));
        std::vector<test::ProgramFile> batch;
        for (const wchar_t* name : kTargets) {
            const auto contents = [](const Snapshot& s, const std::wstring& key) {
                if (!s.count(key)) return std::string();
                return s.at(key).substr(0, s.at(key).find(" ["));
            };
            batch.push_back({name, contents(old_, at(name)), contents(new_, at(name))});
        }
        test::expect_sound(files, kFolder, batch, true);
        return all_new && !all_old ? Program::fresh : Program::old;
    }

    // klUtemp's plain files are staged files as they were: nothing of the installer's own
    // would be taken for a staged file, and none was changed.
    void nothing_foreign_staged(const fake::FileSystem& files) const {
        const std::wstring staging = at(L"klUtemp") + L"\\";
        for (const auto& [path, shown] : snapshot(files)) {
            if (path.rfind(staging, 0) != 0) continue;
            const std::wstring rest = path.substr(staging.size());
            const auto* node = files.node(path);
            if (rest.find(L'\\') != std::wstring::npos || node->directory ||
                (node->attributes & (platform::attr::hidden | platform::attr::system)))
                continue;
            EXPECT_TRUE(old_.count(path) && old_.at(path) == shown)
                << "foreign file in klUtemp: " << std::string(rest.begin(), rest.end());
        }
    }

    // After an interrupted or failed run has been recovered: exactly as before the batch,
    // or exactly as after it, except that an installed staged file may still wait in
    // klUtemp (its deletion failed); the next batch installs it again, unchanged.
    void ended_cleanly(const fake::FileSystem& files) const {
        const Snapshot now = snapshot(files);
        if (now == old_) return;
        Snapshot expected = new_;
        for (const wchar_t* name : kTargets) {
            const auto staged = at(std::wstring(L"klUtemp\\") + name);
            if (now.count(staged)) expected[staged] = old_.at(staged);
        }
        EXPECT_EQ(now, expected);
    }

    // A later start, with nothing failing, leaves the batch installed.
    void next_start_installs(fake::FileSystem files) const {
        files.fail_at = files.crash_at = -1;
        files.crashed = false;
        std::vector<platform::DirEntry> staged;
        (void)install_staged_files(files, staged);
        EXPECT_EQ(snapshot(files), new_);
    }

    Snapshot old_, new_;
    int operations_ = 0;
};

TEST_P(InstallerFaults, AnySingleFailingOperation) {
    for (int k = 0; k <= operations_; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k) + " fails");
        fake::FileSystem files;
        make_batch(files, GetParam());
        files.fail_at = k;
        std::vector<platform::DirEntry> staged;
        const InstallResult result = install_staged_files(files, staged);
        nothing_foreign_staged(files);
        const Program program = program_files(files);
        if (result == InstallResult::installed) {
            EXPECT_EQ(program, Program::fresh);
        } else {
            // Undone to the last byte and attribute, the staged files all kept.
            EXPECT_EQ(snapshot(files), old_);
        }
        files.fail_at = -1;
        // A failure while ending the batch leaves the record; the next start ends it.
        EXPECT_EQ(install::recover(files, kFolder), install::Recovery::clear);
        ended_cleanly(files);
        next_start_installs(files);
    }
}

TEST_P(InstallerFaults, KilledAtAnyOperationAndAgainDuringTheRecovery) {
    for (int k = 0; k <= operations_; ++k) {
        SCOPED_TRACE("killed at operation " + std::to_string(k));
        fake::FileSystem files;
        make_batch(files, GetParam());
        files.crash_at = k;
        std::vector<platform::DirEntry> staged;
        try {
            (void)install_staged_files(files, staged);
        } catch (const fake::SimulatedCrash&) {
        }
        nothing_foreign_staged(files);
        files.crashed = false;
        files.crash_at = -1;

        // The recovery itself killed at each of its operations, then run again.
        fake::FileSystem measured = files;
        const int first = measured.operations;
        EXPECT_EQ(install::recover(measured, kFolder), install::Recovery::clear);
        ended_cleanly(measured);
        next_start_installs(measured);
        for (int j = first; j < measured.operations; ++j) {
            SCOPED_TRACE("recovery killed at operation " + std::to_string(j));
            fake::FileSystem again = files;
            again.crash_at = j;
            EXPECT_THROW((void)install::recover(again, kFolder), fake::SimulatedCrash);
            again.crashed = false;
            again.crash_at = -1;
            EXPECT_EQ(install::recover(again, kFolder), install::Recovery::clear);
            ended_cleanly(again);
        }
    }
}

TEST_P(InstallerFaults, AFailureDuringTheRecoveryIsRetriedByTheNextStart) {
    for (int k = 0; k <= operations_; ++k) {
        fake::FileSystem files;
        make_batch(files, GetParam());
        files.crash_at = k;
        std::vector<platform::DirEntry> staged;
        try {
            (void)install_staged_files(files, staged);
        } catch (const fake::SimulatedCrash&) {
        }
        files.crashed = false;
        files.crash_at = -1;
        const int first = files.operations;
        fake::FileSystem measured = files;
        (void)install::recover(measured, kFolder);
        for (int j = first; j < measured.operations; ++j) {
            SCOPED_TRACE("killed at " + std::to_string(k) + ", recovery fails at " +
                         std::to_string(j));
            fake::FileSystem again = files;
            again.fail_at = j;
            std::vector<platform::DirEntry> listed;
            const std::size_t logged = again.log.size();
            if (install_staged_files(again, listed) == InstallResult::earlier_batch_pending) {
                // A start that could not end the earlier batch begins no new one.
                for (std::size_t i = logged; i < again.log.size(); ++i)
                    for (const wchar_t* op : {L"copy ", L"write_file ", L"create_directory "})
                        EXPECT_NE(again.log[i].rfind(op, 0), 0u) << "a new batch began";
            }
            again.fail_at = -1;
            EXPECT_EQ(install::recover(again, kFolder), install::Recovery::clear);
            ended_cleanly(again);
        }
    }
}

TEST_P(InstallerFaults, DiskFillingUpAtAnyByte) {
    // Bytes written by the whole batch: its record and the three copies.
    for (long long space = 0; space < 800; ++space) {
        SCOPED_TRACE("space for " + std::to_string(space) + " bytes");
        fake::FileSystem files;
        make_batch(files, GetParam());
        files.space_left = space;
        std::vector<platform::DirEntry> staged;
        const InstallResult result = install_staged_files(files, staged);
        if (result == InstallResult::installed) {
            EXPECT_EQ(snapshot(files), new_);
        } else {
            EXPECT_EQ(result, InstallResult::not_installed);
            EXPECT_EQ(snapshot(files), old_);
        }
    }
    fake::FileSystem files;
    make_batch(files, GetParam());
    files.space_left = 800;
    std::vector<platform::DirEntry> staged;
    EXPECT_EQ(install_staged_files(files, staged), InstallResult::installed);
}

TEST_P(InstallerFaults, AFileStagedAfterAnInterruptedEndIsKeptForTheNextBatch) {
    fake::FileSystem files;
    make_batch(files, GetParam());
    // Kill the run just as it deletes the installed staged a.dll, or, where it was moved,
    // at the first step after the commit point.
    bool committed = false;
    kill_at(files, [&](const std::wstring& line) {
        if (GetParam() ? committed : line == L"delete_held " + at(L"klUtemp\\a.dll")) return true;
        committed = line.find(L"batch.committed") != std::wstring::npos;
        return false;
    });
    std::vector<platform::DirEntry> staged;

    // Meanwhile a newer a.dll is staged.
    files.add_file(std::wstring(kFolder) + L"\\klUtemp\\a.dll", "newer");
    EXPECT_EQ(install::recover(files, kFolder), install::Recovery::clear);
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\a.dll"), std::string(60, 'A'));
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\klUtemp\\a.dll"), "newer");

    EXPECT_EQ(install_staged_files(files, staged), InstallResult::installed);
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\a.dll"), "newer");
}

// A moved staged file is moved back when its batch is undone, unless a newer one has been
// staged under its name meanwhile: that one is kept for the next batch.
TEST(MovedStagedFiles, AFileStagedWhileOneWasInPlaceIsKeptWhenTheBatchIsUndone) {
    fake::FileSystem files;
    make_batch(files, true);
    // Kill the run just after staged a.dll has taken its namesake's place.
    bool moved = false;
    kill_at(files, [&](const std::wstring& line) {
        if (moved) return true;
        moved = line == L"rename_replacing " + at(L"klUtemp\\a.dll") + L" -> " + at(L"a.dll");
        return false;
    });
    std::vector<platform::DirEntry> staged;

    files.add_file(std::wstring(kFolder) + L"\\klUtemp\\a.dll", "newer");
    EXPECT_EQ(install::recover(files, kFolder), install::Recovery::clear);
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\a.dll"), std::string(40, 'a'));
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\klUtemp\\a.dll"), "newer");
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\klUtemp\\ro.dat"), std::string(70, 'R'));

    EXPECT_EQ(install_staged_files(files, staged), InstallResult::installed);
    EXPECT_EQ(files.contents(std::wstring(kFolder) + L"\\a.dll"), "newer");
}

TEST_P(InstallerFaults, AnUnreadableRecordKeepsEverythingAsItIs) {
    fake::FileSystem files;
    make_batch(files, GetParam());
    files.add_folder(std::wstring(kFolder) + L"\\klUtemp\\~korvel-install");
    files.add_file(
        std::wstring(kFolder) + L"\\klUtemp\\~korvel-install\\batch.committed",
        "korvel update batch 1\nentry\tklUtemp\\a.dll\t..\\..\\windows\\x\tn\to\t1\t0\nend\n");
    const Snapshot before = snapshot(files);
    std::vector<platform::DirEntry> staged;
    EXPECT_EQ(install_staged_files(files, staged), InstallResult::earlier_batch_pending);
    EXPECT_EQ(snapshot(files), before);
    EXPECT_EQ(staged.size(), 4u);  // a.dll, KORVEL.EXE, new.txt, ro.dat
}

INSTANTIATE_TEST_SUITE_P(StagedFiles, InstallerFaults, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                             return param_info.param ? "Moved" : "Copied";
                         });

}  // namespace
}  // namespace korvel::update
