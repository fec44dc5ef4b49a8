// One installer at a time per program folder: every step of a batch, the recovery of an
// earlier one included, runs under the installer's lock; a launcher that finds the lock
// taken touches nothing until it is free; and a close of the window during the update lets
// the batch end before the run does.
#include <gtest/gtest.h>

#include <map>

#include "update/install_batch.h"
#include "update/update_installer.h"
#include "tests/host/fakes.h"

namespace korvel::update {
namespace {

constexpr wchar_t kFolder[] = L"C:\\Ostrel Korvel";

std::wstring in_folder(const std::wstring& relative) {
    return std::wstring(kFolder) + L"\\" + relative;
}

void make_batch(fake::FileSystem& files) {
    files.add_folder(L"C:\\");
    files.add_folder(kFolder);
    files.cwd = kFolder;
    files.add_file(in_folder(L"a.dll"), "a-old");
    files.add_folder(in_folder(L"klUtemp"));
    files.add_file(in_folder(L"klUtemp\\a.dll"), "a-new");
    files.add_file(in_folder(L"klUtemp\\b.dll"), "b-new");
}

std::map<std::wstring, std::string> snapshot(const fake::FileSystem& files) {
    std::map<std::wstring, std::string> out;
    for (const auto& path : files.paths()) out[fake::lower(path)] = files.contents(path);
    return out;
}

// A run of install_updates that counts its pauses and stops when told.
struct Waiting {
    int pauses = 0;
    int stop_after = -1;  // pauses; -1: never
    LockWait wait() {
        return {[this] { return stop_after >= 0 && pauses >= stop_after; }, [this] { ++pauses; },
                [this] { return static_cast<std::uint64_t>(pauses) * 50; }};
    }
};

TEST(InstallerLock, EveryStepOfABatchAndOfItsRecoveryRunsUnderTheLock) {
    fake::FileSystem files;
    make_batch(files);
    // An earlier run died with its batch prepared: it is undone under the lock too.
    files.add_folder(in_folder(L"klUtemp\\~korvel-install"));
    files.add_file(in_folder(L"klUtemp\\~korvel-install\\batch.prepared"),
                   install::encode({{L"klUtemp\\a.dll", L"a.dll", L"~korvel-new-0.tmp",
                                     L"~korvel-old-0.tmp", true, 0}}));
    std::vector<platform::DirEntry> staged;
    InstallReport report;
    Waiting waiting;
    EXPECT_EQ(install_updates(files, staged, report, waiting.wait()), InstallResult::installed);
    EXPECT_EQ(report.recovered, install::Recovered::undone);
    EXPECT_FALSE(report.waited_for_another);
    EXPECT_FALSE(files.locked);

    // The log from the lock on: nothing but "exists"/"chdir", and the question and the listing
    // of klUtemp that tell whether there is work, before it; nothing after the unlock.
    std::size_t lock = files.log.size(), unlock = files.log.size();
    for (std::size_t i = 0; i < files.log.size(); ++i) {
        if (files.log[i].rfind(L"lock ", 0) == 0 && lock == files.log.size()) lock = i;
        if (files.log[i].rfind(L"unlock ", 0) == 0) unlock = i;
    }
    ASSERT_LT(lock, unlock);
    EXPECT_EQ(unlock, files.log.size() - 1) << "a step after the lock went";
    for (std::size_t i = 0; i < lock; ++i)
        EXPECT_TRUE(files.log[i].rfind(L"exists ", 0) == 0 || files.log[i].rfind(L"chdir ", 0) == 0 ||
                    files.log[i] == L"look_up " + in_folder(L"klUtemp") ||
                    files.log[i] == L"list " + in_folder(L"klUtemp"))
            << "before the lock: " << std::string(files.log[i].begin(), files.log[i].end());
    EXPECT_EQ(files.contents(in_folder(L"a.dll")), "a-new");
    EXPECT_EQ(files.contents(in_folder(L"b.dll")), "b-new");
}

// The end of an installed batch (the old files' deletion) can come later, while the
// launch goes on: the new files are in place and the staged ones gone before it, and the
// lock is held until it has run. Never run, it is ended by the next start.
TEST(InstallerLock, TheEndOfABatchCanComeLaterAndHoldsTheLockUntilThen) {
    for (const bool run_it : {true, false}) {
        SCOPED_TRACE(run_it ? "run" : "never run");
        fake::FileSystem files;
        make_batch(files);
        std::vector<platform::DirEntry> staged;
        InstallReport report;
        Waiting waiting;
        std::unique_ptr<BatchEnd> end;
        EXPECT_EQ(install_updates(files, staged, report, waiting.wait(), &end),
                  InstallResult::installed);
        ASSERT_TRUE(end);
        EXPECT_EQ(files.contents(in_folder(L"a.dll")), "a-new");
        EXPECT_EQ(files.contents(in_folder(L"b.dll")), "b-new");
        EXPECT_FALSE(files.has(in_folder(L"klUtemp\\a.dll")));
        EXPECT_TRUE(files.has(in_folder(L"klUtemp\\~korvel-install"))) << "nothing was left to end";
        EXPECT_TRUE(files.locked);
        if (run_it) end->run();
        end.reset();
        EXPECT_FALSE(files.locked);
        if (!run_it) {
            make_batch(files);  // a next start, with a new batch staged
            files.add_file(in_folder(L"klUtemp\\a.dll"), "a-newer");
            EXPECT_EQ(install_updates(files, staged, report, waiting.wait()),
                      InstallResult::installed);
            EXPECT_EQ(report.recovered, install::Recovered::completed);
            EXPECT_EQ(files.contents(in_folder(L"a.dll")), "a-newer");
        }
        EXPECT_FALSE(files.has(in_folder(L"klUtemp\\~korvel-install")));
        EXPECT_FALSE(files.has(in_folder(L"klUtemp\\a.dll")));
    }
}

TEST(InstallerLock, ALauncherThatFindsTheLockTakenTouchesNothingUntilItIsFree) {
    fake::FileSystem files;
    make_batch(files);
    files.lock_busy = 3;
    // The other launcher is halfway through the batch while this one waits; it ends the
    // batch just before letting the lock go. The waiting one has only listed klUtemp.
    int before = -1;
    int tries = 0;
    files.on_lock_busy = [&] {
        if (before < 0) {
            before = files.operations;
            EXPECT_EQ(files.log.back(), L"list " + in_folder(L"klUtemp"));
        }
        EXPECT_EQ(files.operations, before) << "the waiting launcher touched the disk";
        if (++tries < 3) return;
        std::vector<platform::DirEntry> theirs;
        EXPECT_EQ(install_staged_files(files, theirs), InstallResult::installed);
    };
    const auto installed_by_the_other = [&] {
        fake::FileSystem other;
        make_batch(other);
        std::vector<platform::DirEntry> theirs;
        (void)install_staged_files(other, theirs);
        return snapshot(other);
    }();

    std::vector<platform::DirEntry> staged;
    InstallReport report;
    Waiting waiting;
    EXPECT_EQ(install_updates(files, staged, report, waiting.wait()),
              InstallResult::nothing_to_install);
    EXPECT_EQ(waiting.pauses, 3);
    EXPECT_TRUE(report.waited_for_another);
    EXPECT_EQ(report.recovered, install::Recovered::nothing);
    EXPECT_EQ(snapshot(files), installed_by_the_other);
}

TEST(InstallerLock, WaitingEndsWithNothingDoneWhenTheWindowIsClosed) {
    fake::FileSystem files;
    make_batch(files);
    files.lock_busy = 1000;
    const auto before = snapshot(files);
    std::vector<platform::DirEntry> staged;
    InstallReport report;
    Waiting waiting;
    waiting.stop_after = 2;
    EXPECT_EQ(install_updates(files, staged, report, waiting.wait()), InstallResult::stopped);
    EXPECT_EQ(waiting.pauses, 2);
    EXPECT_TRUE(report.waited_for_another);
    EXPECT_EQ(snapshot(files), before);
}

// A lock that cannot be taken (no rights to make it in klUtemp) keeps every batch as it
// is; the program starts, as the system says no batch is half-way (a committed one has every
// new file in place).
TEST(InstallerLock, WithoutTheLockNoRecordIsEndedAndNoBatchBegun) {
    fake::FileSystem files;
    make_batch(files);
    files.add_folder(in_folder(L"klUtemp\\~korvel-install"));
    files.add_file(in_folder(L"klUtemp\\~korvel-install\\batch.committed"),
                   install::encode({{L"klUtemp\\a.dll", L"a.dll", L"~korvel-new-0.tmp",
                                     L"~korvel-old-0.tmp", true, 0}}));
    files.lock_error = 5;  // no rights in klUtemp, say
    const auto before = snapshot(files);
    std::vector<platform::DirEntry> staged;
    InstallReport report;
    Waiting waiting;
    EXPECT_EQ(install_updates(files, staged, report, waiting.wait()), InstallResult::skipped);
    EXPECT_EQ(report.failed_step, L"take the installer's lock");
    EXPECT_EQ(report.error, 5u);
    EXPECT_EQ(snapshot(files), before);
}

// A holder that never lets go (a hung launcher, a computer that lost power holding the lock
// on a file server) keeps nobody from working: past the bound the program starts without
// the update, unless a batch is half-way, which may have mixed the program files.
TEST(InstallerLock, TheWaitIsBoundedAndStartsWithoutTheUpdateUnlessABatchIsHalfWay) {
    for (const bool half_way : {false, true}) {
        SCOPED_TRACE(half_way ? "a batch half-way" : "no batch on disk");
        fake::FileSystem files;
        make_batch(files);
        if (half_way) {
            files.add_folder(in_folder(L"klUtemp\\~korvel-install"));
            files.add_file(in_folder(L"klUtemp\\~korvel-install\\batch.prepared"), "held");
        }
        files.lock_busy = 1000000;
        const auto before = snapshot(files);
        std::vector<platform::DirEntry> staged;
        InstallReport report;
        Waiting waiting;
        EXPECT_EQ(install_updates(files, staged, report, waiting.wait()),
                  half_way ? InstallResult::unfinished : InstallResult::skipped);
        // The README promises 30 s; the model's clock turns 50 ms a pause.
        EXPECT_EQ(static_cast<long long>(waiting.pauses) * 50, 30000);
        EXPECT_TRUE(report.waited_for_another);
        EXPECT_EQ(report.failed_step, L"take the installer's lock");
        EXPECT_EQ(report.error, platform::error::sharing_violation);
        EXPECT_EQ(snapshot(files), before);
    }
}

// The lock is taken only for work: a plain file to install or a batch's work folder. A
// klUtemp with nothing but the launcher's own executable, hidden files and folders needs none.
TEST(InstallerLock, TakenOnlyWhenThereIsWork) {
    struct Case {
        const char* what;
        std::vector<const wchar_t*> files, folders;
        bool lock;
    };
    const Case cases[] = {
        {"nothing staged", {}, {}, false},
        {"the launcher's own only", {L"klUtemp\\KORVEL.EXE"}, {}, false},
        {"a folder and a hidden file", {}, {L"klUtemp\\sub"}, false},
        {"a file to install", {L"klUtemp\\a.dll"}, {}, true},
        {"a batch's work folder", {}, {L"klUtemp\\~korvel-install"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FileSystem files;
        files.add_folder(L"C:\\");
        files.add_folder(kFolder);
        files.cwd = kFolder;
        files.add_folder(in_folder(L"klUtemp"));
        files.add_file(in_folder(L"klUtemp\\hidden.dll"), "h", platform::attr::hidden);
        for (const wchar_t* folder : c.folders) files.add_folder(in_folder(folder));
        for (const wchar_t* file : c.files) files.add_file(in_folder(file), "new");
        files.lock_error = 5;  // taking the lock would be seen
        std::vector<platform::DirEntry> staged;
        InstallReport report;
        const InstallResult result = install_updates(files, staged, report, Waiting().wait());
        EXPECT_EQ(result, c.lock ? InstallResult::skipped : InstallResult::nothing_to_install);
        EXPECT_EQ(report.failed_step.empty(), !c.lock);
    }
}

TEST(InstallerLock, NoStagingFolderNeedsNoLock) {
    fake::FileSystem files;
    files.add_folder(L"C:\\");
    files.add_folder(kFolder);
    files.cwd = kFolder;
    files.lock_error = 5;
    std::vector<platform::DirEntry> staged{{L"left over", L"", 0, 0}};
    InstallReport report;
    EXPECT_EQ(install_updates(files, staged, report, Waiting().wait()),
              InstallResult::nothing_to_install);
    EXPECT_TRUE(staged.empty());
    EXPECT_TRUE(report.failed_step.empty());
}

}  // namespace
}  // namespace korvel::update

namespace korvel {
namespace {

// An installed site with a.dll staged to replace its namesake.
void stage_one_file(fake::World& w) {
    fake::add_installed_site(w);
    for (const wchar_t* folder :
         {L"C:\\PROGRA~1", L"C:\\PROGRA~1\\OSTREL~1", L"C:\\PROGRA~1\\OSTREL~1\\klUtemp"})
        w.files.add_folder(folder);
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\mercat.exe", "program");
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\a.dll", "a-old");
    w.files.add_file(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\a.dll", "a-new");
}

TEST(UpdateOnTheRoad, AClosedWindowLetsTheBatchEndThenStopsWithoutStartingTheProgram) {
    fake::World w;
    stage_one_file(w);
    w.background.close_during = true;
    ProgramState program;
    start_program(w.platform, program);
    int exit_code = -1;
    try {
        Main(w.platform, program);
    } catch (const fake::System::Exit& exit) {
        exit_code = exit.code;
    }
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(w.background.runs, 1);
    EXPECT_TRUE(w.processes.starts.empty());
    EXPECT_EQ(w.files.contents(L"C:\\PROGRA~1\\OSTREL~1\\a.dll"), "a-new");
    EXPECT_FALSE(w.files.has(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\a.dll"));
    EXPECT_FALSE(w.files.has(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\~korvel-install"));
    const std::wstring log = w.log.all();
    EXPECT_NE(log.find(L"Update: installed a.dll"), std::wstring::npos) << log.c_str();
    EXPECT_NE(log.find(L"Stopped by the user during the update"), std::wstring::npos);
}

// The old files are deleted while the program starts, and the run waits for that before
// it ends.
TEST(UpdateOnTheRoad, TheOldFilesGoWhileTheProgramStartsAndBeforeTheRunEnds) {
    fake::World w;
    stage_one_file(w);
    w.background.hold_back = true;                       // it runs when the run waits for it
    w.mutexes.fallback = platform::ProbeResult::exists;  // the program takes over at once
    ProgramState program;
    start_program(w.platform, program);
    Main(w.platform, program);
    EXPECT_EQ(w.background.runs_behind, 1);
    EXPECT_FALSE(w.background.held_back) << "the run ended before the update's end";
    EXPECT_EQ(w.processes.starts.size(), 1u);
    EXPECT_EQ(w.files.contents(L"C:\\PROGRA~1\\OSTREL~1\\a.dll"), "a-new");
    EXPECT_FALSE(w.files.has(L"C:\\PROGRA~1\\OSTREL~1\\klUtemp\\~korvel-install"));
}

// A batch an earlier run could neither finish nor undo (here a program keeps the old a.dll
// open without letting it be renamed back): the accounting program is not started, the
// user is told why, and the run ends with its own exit code. Once the file is free, the
// next start undoes the batch and installs it again.
TEST(UpdateOnTheRoad, AMixedProgramFolderIsNeverStarted) {
    fake::World w;
    stage_one_file(w);
    const std::wstring folder = L"C:\\PROGRA~1\\OSTREL~1";
    w.files.add_folder(folder + L"\\klUtemp\\~korvel-install");
    w.files.add_folder(folder + L"\\klUtemp\\~korvel-install\\0");
    // The new a.dll stands in place, the old one aside.
    w.files.add_file(folder + L"\\klUtemp\\~korvel-install\\0\\~korvel-old-0.tmp", "a-old");
    w.files.add_file(folder + L"\\a.dll", "a-new");
    w.files.add_file(folder + L"\\klUtemp\\~korvel-install\\batch.prepared",
                     update::install::encode({{L"klUtemp\\a.dll", L"a.dll", L"~korvel-new-0.tmp",
                                                 L"klUtemp\\~korvel-install\\0\\~korvel-old-0.tmp",
                                                 true, 0, true}}));
    (void)w.files.remove(folder + L"\\klUtemp\\a.dll");
    const int holder = w.files.open(folder + L"\\klUtemp\\~korvel-install\\0\\~korvel-old-0.tmp",
                                    fake::FileSystem::read, fake::FileSystem::read);
    ASSERT_NE(holder, 0);
    const auto run = [](fake::World& world) {
        ProgramState program;
        start_program(world.platform, program);
        try {
            Main(world.platform, program);
        } catch (const fake::System::Exit& exit) {
            return exit.code;
        }
        return -1;
    };
    EXPECT_EQ(run(w), 4);
    EXPECT_TRUE(w.processes.starts.empty());
    ASSERT_EQ(w.dialogs.shown.size(), 1u);
    const platform::Message& m = w.dialogs.shown[0];
    EXPECT_EQ(m.caption, L"Error Encountered");
    EXPECT_EQ(m.icon, platform::MessageIcon::exclamation);
    EXPECT_TRUE(m.buttons.empty());  // one OK
    EXPECT_EQ(m.text, L"Korvel cannot run at this time because an update of its program files "
                      L"could not be finished in|the folder: C:\\PROGRA~1\\OSTREL~1.||a.dll: "
                      L"error 32||The update will be finished when Korvel is next started.");
    const std::wstring log = w.log.all();
    EXPECT_NE(log.find(L"Update: a batch could be neither finished nor undone"), std::wstring::npos)
        << log.c_str();
    EXPECT_NE(log.find(L"End, exit code 4"), std::wstring::npos) << log.c_str();

    w.files.close(holder);
    fake::World next;
    fake::add_installed_site(next);
    next.files = w.files;
    next.mutexes.fallback = platform::ProbeResult::exists;  // the program takes over at once
    EXPECT_EQ(run(next), -1);  // a run that ends by itself
    EXPECT_EQ(next.processes.starts.size(), 1u);
    EXPECT_TRUE(next.dialogs.shown.empty());
    EXPECT_EQ(next.files.contents(folder + L"\\a.dll"), "a-new");
    EXPECT_FALSE(next.files.has(folder + L"\\klUtemp\\~korvel-install"));
}

}  // namespace
}  // namespace korvel
