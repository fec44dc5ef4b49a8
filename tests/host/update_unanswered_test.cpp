// The update step as a whole (install_updates: the look at klUtemp, the lock, the recovery,
// the batch) when the system does not answer: every call fails once or for a while, the lock
// is refused or lost while held, a file server's client answers from stale caches, a first
// launcher was killed half-way. After every run the four promises hold (install_checks.h),
// and a later start, the server well again, installs the batch.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "update/install_batch.h"
#include "update/update_installer.h"
#include "tests/host/fakes.h"
#include "tests/host/install_checks.h"

namespace korvel::update {
namespace {

constexpr wchar_t kFolder[] = L"C:\\Ostrel Korvel";
constexpr std::uint32_t kNetworkError = 59;  // ERROR_UNEXP_NET_ERR

std::wstring in(const std::wstring& relative) { return std::wstring(kFolder) + L"\\" + relative; }

// Eight files, each with bytes of its own, as in the field report; c.txt read-only, h.txt
// new to the folder, g.txt shipped again unchanged.
const std::vector<test::ProgramFile> kBatch = {
    {L"a.txt", "a-old", "a-new!"},        {L"b.txt", "b-old-b", "b-new-b!"},
    {L"c.txt", "c-old-c-c", "c-new-c-c!"}, {L"d.txt", "d-old-d-d-d", "d-new"},
    {L"e.txt", "e-old", "e-new-e-e"},      {L"f.txt", "f-old-f", "f-new-f-f-f"},
    {L"g.txt", "g-same", "g-same"},        {L"h.txt", "", "h-new"},
};

void stage(fake::FileSystem& files, bool one_volume) {
    files.one_volume = one_volume;
    files.add_folder(L"C:\\");
    files.add_folder(kFolder);
    files.cwd = kFolder;
    files.add_folder(in(L"klUtemp"));
    files.add_file(in(L"mercat.exe"), "program");
    for (const auto& f : kBatch) {
        if (!f.old_contents.empty())
            files.add_file(in(f.name), f.old_contents,
                           f.name == L"c.txt" ? platform::attr::read_only : 0);
        files.add_file(in(L"klUtemp\\" + f.name), f.new_contents);
    }
}

// A wait for another launcher's lock on the model's clock.
LockWait model_wait(fake::FileSystem& files) {
    return {nullptr, [&files] { files.wait_for_retry(std::chrono::milliseconds(50)); },
            [&files] { return static_cast<std::uint64_t>(files.now_ms); }};
}

InstallResult start(fake::FileSystem& files) {
    std::vector<platform::DirEntry> staged;
    InstallReport report;
    return install_updates(files, staged, report, model_wait(files));
}

void clear_faults(fake::FileSystem& files) {
    files.fail_at = files.crash_at = files.lose_lock_at = -1;
    files.crashed = false;
    files.refuse = nullptr;
    files.on_operation = nullptr;
    files.on_lock_lost = nullptr;
    files.lock_error = 0;
    files.wait_for_retry(std::chrono::milliseconds(60000));  // scanners and caches are done
}

// A later start, with the server well, installs the batch and leaves nothing of its own.
void next_start_installs(fake::FileSystem files) {
    clear_faults(files);
    EXPECT_NE(start(files), InstallResult::unfinished);
    clear_faults(files);
    EXPECT_EQ(start(files), InstallResult::nothing_to_install);
    for (const auto& f : kBatch)
        EXPECT_EQ(files.contents(in(f.name)), f.new_contents) << test::utf8(f.name);
    test::expect_sound(files, kFolder, kBatch, true);
    for (const auto& path : files.paths())
        EXPECT_EQ(fake::lower(path).find(L"~korvel"), std::wstring::npos)
            << "left behind: " << test::utf8(path);
}

// The first launcher, killed as the fifth file is to go into place: four new files stand
// in place and four old ones.
fake::FileSystem killed_half_way(bool one_volume) {
    fake::FileSystem probe;
    stage(probe, one_volume);
    std::vector<std::size_t> line_of;  // each counted operation's line in the log
    probe.on_operation = [&](int, const std::wstring&) { line_of.push_back(probe.log.size()); };
    EXPECT_EQ(start(probe), InstallResult::installed);
    int placed = 0, kill_at = -1;
    for (std::size_t op = 0; op < line_of.size() && kill_at < 0; ++op) {
        const std::wstring& line = probe.log[line_of[op]];
        for (const auto& f : kBatch)
            if (line.size() > f.name.size() + 4 &&
                fake::lower(line).rfind(fake::lower(L" -> " + in(f.name))) ==
                    line.size() - in(f.name).size() - 4 &&
                line.rfind(L"rename", 0) == 0 && ++placed == 5)
                kill_at = static_cast<int>(op);
    }
    EXPECT_GT(kill_at, 0);
    fake::FileSystem files;
    stage(files, one_volume);
    files.crash_at = kill_at;
    EXPECT_THROW((void)start(files), fake::SimulatedCrash);
    files.crashed = false;
    files.crash_at = -1;
    int new_in_place = 0;
    for (const auto& f : kBatch)
        if (files.contents(in(f.name)) == f.new_contents && f.old_contents != f.new_contents)
            ++new_in_place;
    EXPECT_EQ(new_in_place, 4) << "not half-way";
    return files;
}

// Where a start begins: a batch staged, or one a killed launcher left half-way.
enum class From { staged, half_way };

fake::FileSystem state(From from, bool one_volume) {
    if (from == From::half_way) return killed_half_way(one_volume);
    fake::FileSystem files;
    stage(files, one_volume);
    return files;
}

int calls_of_a_start(From from, bool one_volume) {
    fake::FileSystem files = state(from, one_volume);
    const int first = files.operations;
    EXPECT_EQ(start(files), InstallResult::installed);
    return files.operations - first;
}

struct Setting {
    From from;
    bool one_volume;  // moved; else copied
};

std::string name_of(const Setting& setting) {
    return std::string(setting.from == From::staged ? "Staged" : "HalfWay") +
           (setting.one_volume ? "Moved" : "Copied");
}

void PrintTo(const Setting& setting, std::ostream* out) { *out << name_of(setting); }

class UnansweredQuestions : public ::testing::TestWithParam<Setting> {};

// The cases of the field report, each on a folder a first launcher left half-way.
TEST_P(UnansweredQuestions, TheServerRefusesOneThing) {
    struct Case {
        const char* what;
        std::function<void(fake::FileSystem&)> refuse;
    };
    const Case cases[] = {
        {"the lock cannot be made (no rights in klUtemp)",
         [](fake::FileSystem& f) { f.lock_error = platform::error::access_denied; }},
        {"the listing of klUtemp fails (a network error)",
         [](fake::FileSystem& f) {
             f.refuse = [](int, const std::wstring& op, const std::wstring& path) {
                 return op == L"list" && fake::lower(path) == fake::lower(in(L"klUtemp"))
                            ? kNetworkError
                            : 0u;
             };
         }},
        {"klUtemp itself gives no answer",
         [](fake::FileSystem& f) {
             f.refuse = [](int, const std::wstring&, const std::wstring& path) {
                 return fake::lower(path) == fake::lower(in(L"klUtemp")) ? kNetworkError : 0u;
             };
         }},
        {"the batch's record cannot be read, three times",
         [](fake::FileSystem& f) {
             f.refuse = [n = 0](int, const std::wstring& op, const std::wstring& path) mutable {
                 return op == L"read_file" && path.find(L"batch.") != std::wstring::npos && n++ < 3
                            ? kNetworkError
                            : 0u;
             };
         }},
        {"the batch's record cannot be read at all",
         [](fake::FileSystem& f) {
             f.refuse = [](int, const std::wstring& op, const std::wstring& path) {
                 return op == L"read_file" && path.find(L"batch.") != std::wstring::npos
                            ? platform::error::access_denied
                            : 0u;
             };
         }},
        {"four questions of a.txt's set-aside file fail; h.txt's staged file cannot be opened",
         [](fake::FileSystem& f) {
             f.refuse = [n = 0](int, const std::wstring& op, const std::wstring& path) mutable {
                 const std::wstring p = fake::lower(path);
                 if (op == L"look_up" && p.find(L"~korvel-old-") != std::wstring::npos &&
                     p.find(L"-0.tmp") != std::wstring::npos && n < 4) {
                     ++n;
                     return platform::error::access_denied;  // being deleted, say
                 }
                 if ((op == L"hold" || op == L"copy_held") && p == fake::lower(in(L"klUtemp\\h.txt")))
                     return platform::error::sharing_violation;
                 return 0u;
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::FileSystem files = state(GetParam().from, GetParam().one_volume);
        c.refuse(files);
        const InstallResult result = start(files);
        test::expect_sound(files, kFolder, kBatch, test::starts_program(result));
        next_start_installs(files);
    }
}

// Every call of a start, queries as much as changes, fails once, or for a while (each call
// from then on, for 300 ms or for 10 s of the model's clock), with an error that is not
// "not there"; or the start is killed there, or the power fails there; or a scanner opens
// that call's file.
TEST_P(UnansweredQuestions, EveryCallFailsOrIsCutOff) {
    const int total = calls_of_a_start(GetParam().from, GetParam().one_volume);
    enum class Fault { once, for_300_ms, for_10_s, kill, power_cut, scanner };
    for (const Fault fault : {Fault::once, Fault::for_300_ms, Fault::for_10_s, Fault::kill,
                              Fault::power_cut, Fault::scanner}) {
        for (int k = 0; k < total + 5; ++k) {
            SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at call " +
                         std::to_string(k));
            fake::FileSystem files = state(GetParam().from, GetParam().one_volume);
            const int at = files.operations + k;
            long long since = -1;
            const long long lasts = fault == Fault::for_300_ms ? 300 : fault == Fault::for_10_s ? 10000 : 0;
            const std::uint32_t error = k % 2 ? kNetworkError : platform::error::access_denied;
            switch (fault) {
                case Fault::kill:
                case Fault::power_cut:
                    files.crash_at = at;
                    break;
                case Fault::scanner:
                    files.on_operation = [&files, at](int op, const std::wstring& path) {
                        if (op == at) (void)files.scan(path, 300);
                    };
                    break;
                default:
                    files.refuse = [&files, at, lasts, error, &since](int op, const std::wstring&,
                                                                      const std::wstring&) {
                        if (op == at) since = files.now_ms;
                        return op == at || (op > at && since >= 0 && files.now_ms < since + lasts)
                                   ? error
                                   : 0u;
                    };
            }
            bool started = false;
            try {
                started = test::starts_program(start(files));
            } catch (const fake::SimulatedCrash&) {
                files.crashed = false;
                files.crash_at = -1;
                if (fault == Fault::power_cut) files.power_cut();
            }
            test::expect_sound(files, kFolder, kBatch, started);
            next_start_installs(files);
        }
    }
}

// The lock, an open on a file server, is lost at any call (the connection dropped), and
// another launcher takes it and starts before this one notices. Neither may start the
// program on a mixed folder.
TEST_P(UnansweredQuestions, TheLockIsLostWhileHeld) {
    const int total = calls_of_a_start(GetParam().from, GetParam().one_volume);
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE("the lock is lost at call " + std::to_string(k));
        fake::FileSystem files = state(GetParam().from, GetParam().one_volume);
        files.lose_lock_at = files.operations + k;
        bool other_ran = false;
        files.on_lock_lost = [&files, &other_ran] {
            other_ran = true;
            const InstallResult theirs = start(files);
            SCOPED_TRACE("as the other launcher ended");
            test::expect_sound(files, kFolder, kBatch, test::starts_program(theirs));
        };
        const InstallResult ours = start(files);
        test::expect_sound(files, kFolder, kBatch, test::starts_program(ours));
        if (!other_ran) {
            files.on_lock_lost = nullptr;
            EXPECT_NE(start(files), InstallResult::unfinished);  // the other comes later
        }
        next_start_installs(files);
    }
}

// Another computer's launcher was killed at any call of its start; this one's client still
// has caches from before (listings and questions by name answered as they were, for 10 s):
// from before that start, or from before the batch was even staged.
TEST_P(UnansweredQuestions, ACacheFromBeforeAnotherComputersRun) {
    const int total = calls_of_a_start(GetParam().from, GetParam().one_volume);
    for (const bool before_staging : {false, true}) {
        for (int k = 0; k < total; ++k) {
            SCOPED_TRACE(std::string(before_staging ? "cache from before the staging"
                                                    : "cache from before the run") +
                         ", the other killed at call " + std::to_string(k));
            fake::FileSystem files = state(GetParam().from, GetParam().one_volume);
            fake::FileSystem seen = files;
            if (before_staging) {
                seen = fake::FileSystem();
                stage(seen, GetParam().one_volume);
                for (const auto& f : kBatch) (void)seen.remove(in(L"klUtemp\\" + f.name));
            }
            files.crash_at = files.operations + k;
            EXPECT_THROW((void)start(files), fake::SimulatedCrash);
            files.crashed = false;
            files.crash_at = -1;
            // A start of this computer's a moment before, which found the lock held for good,
            // asked for the installer's names: its "not found" cache has them.
            seen.lock_busy = 1000000;
            (void)start(seen);
            files.stale_view(seen, 10000);
            const InstallResult result = start(files);
            test::expect_sound(files, kFolder, kBatch, test::starts_program(result));
            next_start_installs(files);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, UnansweredQuestions,
    ::testing::Values(Setting{From::staged, true}, Setting{From::staged, false},
                      Setting{From::half_way, true}, Setting{From::half_way, false}),
    [](const ::testing::TestParamInfo<Setting>& setting) { return name_of(setting.param); });

// Another computer's launcher was killed half-way; this client's "not found" cache still
// answers for the work folder and the records, which it asked for before they were made.
// Whatever asks by name is told they are not there; the making of the new batch's folder
// and record is answered by the server, and the record already there stops the start.
TEST(UnansweredCache, NotFoundForAnotherComputersBatchNeverStartsTheProgramOnItsFiles) {
    for (const bool one_volume : {true, false}) {
        SCOPED_TRACE(one_volume ? "one volume" : "volumes of their own");
        fake::FileSystem files = killed_half_way(one_volume);
        const std::wstring work = fake::lower(in(install::kWorkFolder));
        files.refuse = [&](int, const std::wstring& op, const std::wstring& path) {
            const std::wstring p = fake::lower(path);
            const bool asked = op == L"look_up" || op == L"attributes" || op == L"read_file";
            return asked && (p == work || p.rfind(work + L"\\batch.", 0) == 0)
                       ? platform::error::file_not_found
                       : 0u;
        };
        const InstallResult result = start(files);
        EXPECT_EQ(result, InstallResult::unfinished);
        test::expect_sound(files, kFolder, kBatch, test::starts_program(result));
        next_start_installs(files);
    }
}

// A look by making a name is an empty file that goes as it closes; a power cut in that
// moment keeps it. Neither an empty record nor a look's name in the work folder holds a
// start up, and neither is left.
TEST(UnansweredCache, NamesMadeToLookThatAPowerCutKeptAreCleared) {
    for (const wchar_t* left : {L"batch.prepared", L"batch.committed",
                                L"~korvel-new-00000000000050a1-look.tmp"}) {
        SCOPED_TRACE(test::utf8(left));
        fake::FileSystem files;
        stage(files, true);
        files.add_folder(in(install::kWorkFolder));
        files.add_file(in(std::wstring(install::kWorkFolder) + L"\\" + left), "",
                       platform::attr::hidden);
        EXPECT_EQ(start(files), InstallResult::installed);
        next_start_installs(files);
    }
}

// Where the program folder passes no permissions on to files (a protected folder, some file
// servers), a moved file would be left with an empty list by a reset: it is copied instead,
// and every file has what a new file there gets.
TEST(UnansweredPermissions, AFolderThatPassesNothingOnGetsCopies) {
    fake::FileSystem files;
    stage(files, true);
    files.node(kFolder)->passes_no_permissions = true;
    EXPECT_EQ(start(files), InstallResult::installed);
    for (const auto& f : kBatch) {
        EXPECT_EQ(files.contents(in(f.name)), f.new_contents);
        EXPECT_EQ(files.node(in(f.name))->permissions, L"creator's default") << test::utf8(f.name);
    }
    EXPECT_FALSE(files.has(in(L"klUtemp\\a.txt")));
}

// An old file left by an earlier batch (a program still ran it) bears a name of the
// installer's; this client's listing of its folder is older than that file. A new batch
// never takes the name: its names bear a stamp of their own, so the undo cannot take that
// file for the old b.txt.
TEST(UnansweredNames, ANameThatAListingDoesNotShowIsNeverTakenForFree) {
    fake::FileSystem files;
    stage(files, true);
    const fake::FileSystem seen = files;
    files.add_folder(in(L"klUtemp\\~korvel-install"));
    files.add_folder(in(L"klUtemp\\~korvel-install\\0"));
    for (int i = 0; i < 8; ++i)
        files.add_file(in(L"klUtemp\\~korvel-install\\0\\~korvel-old-" + std::to_wstring(i) + L".tmp"),
                       "an earlier batch's old file");
    files.stale_view(seen, 10000);
    // b.txt's old file cannot be set aside this time: the batch is undone.
    files.refuse = [](int, const std::wstring& op, const std::wstring& path) {
        return (op == L"link" || op == L"rename") && path == in(L"b.txt") ? platform::error::sharing_violation
                                                                          : 0u;
    };
    const InstallResult result = start(files);
    test::expect_sound(files, kFolder, kBatch, test::starts_program(result));
    EXPECT_EQ(files.contents(in(L"klUtemp\\~korvel-install\\0\\~korvel-old-1.tmp")),
              "an earlier batch's old file");
}

// A start that finds the lock refused, klUtemp unlisted or its answer missing, with no
// batch half-way, skips the update and starts the program; with a batch's record that the
// system does not rule out, it does not start it.
TEST(UnansweredStart, ASkippedUpdateOnlyWhereNoBatchIsHalfWay) {
    struct Case {
        const char* what;
        bool half_way;
        InstallResult expected;
    };
    for (const Case& c : {Case{"no batch", false, InstallResult::skipped},
                          Case{"a batch half-way", true, InstallResult::unfinished}}) {
        SCOPED_TRACE(c.what);
        fake::FileSystem files = state(c.half_way ? From::half_way : From::staged, true);
        files.lock_error = platform::error::access_denied;
        const auto before = files.paths();
        std::vector<platform::DirEntry> staged;
        InstallReport report;
        EXPECT_EQ(install_updates(files, staged, report, model_wait(files)), c.expected);
        EXPECT_EQ(files.paths(), before) << "something was changed without the lock";
        EXPECT_EQ(report.failed_step, L"take the installer's lock");
        EXPECT_EQ(report.error, platform::error::access_denied);
    }
}

}  // namespace
}  // namespace korvel::update
