// Installing the staged files as one batch.
//
// A step can fail at any time (file in use, a scanner, disk full, no rights), the process
// can be killed and the power can fail at any time, so no step may lose an installed file
// or leave old and new program files side by side. Windows' own rules shape the steps: a
// name that anyone has open cannot be replaced, but a running program or DLL can be renamed;
// a rename keeps the file's permissions; renames and deletes survive a power cut in their
// order, unflushed data may not. The batch goes like this (paths relative to the program
// folder F; see install_batch.h for the record):
//
//   0. Lock: every step below runs under the installer's lock (install_updates), so a
//      batch's record belongs to a run that has died, never to one still at work.
//   1. Recover: a record left by an earlier run is ended first (below), before klUtemp
//      is listed. When it cannot be ended, no new batch begins.
//   2. Plan (install_plan.h): each plain staged file N (not korvel.exe) gets its target N,
//      or N\N when F has a folder named N, and names of our own that no file has: the old
//      file's set-aside name "~korvel-old-<i>.tmp" and a copy's "~korvel-new-<i>.tmp".
//      Where klUtemp and the target share a volume the staged file itself is to be moved
//      into place; elsewhere (and for a link or a read-only file) it is copied. A target
//      that is itself a folder cannot be replaced: the whole batch waits.
//   3. Hold every file to be moved, so that nobody can change it until the batch has ended
//      (a file still being written fails the batch), and flush its data to disk. One that
//      may not be held so is copied instead.
//   4. Record: the plan is written to klUtemp\~korvel-install\batch.part, flushed, and
//      renamed to batch.prepared. No program file has changed before this point.
//   5. Copy (held, flushed) those not moved. For every target: clear a read-only flag,
//      rename the old file aside (that works while a program runs it), rename the held
//      staged file (or the copy) to the target, whose name is free now, and give a moved
//      file the program folder's permissions.
//   6. Commit point: rename batch.prepared to batch.committed.
//   7. Delete the copied staged files (those still as they were copied: one staged
//      meanwhile waits for the next batch), then the set-aside files, the record and the
//      work folder (BatchEnd: this part may run while the launch goes on, the lock held
//      until it ends). An old file still in use is left on a list for later starts.
//
// A step that the system refuses for a moment is tried again for a short while. Any
// failure before the commit point undoes the batch: each target gets its old file (and
// attributes) back, a moved staged file goes back to klUtemp, the copies go, the staged
// files stay. A record that exists is whole (written aside, then renamed); renames are
// atomic. So the next start finds either no record (nothing changed, or all was ended), a
// prepared record (undo: every step checks what is on disk first, so undoing a half-done
// or half-undone batch is safe), or a committed one (every new file is in place and on
// disk: complete it). When a batch can be neither finished nor undone, the accounting
// program is not started; the next start tries again.
#include "update/update_installer.h"

#include <memory>
#include <set>

#include "update/install_plan.h"
#include "update/locked_files.h"
#include "platform/file_paths.h"
#include "platform/text.h"

namespace korvel::update {

namespace {

using install::Entry;
using platform::join;
using platform::program_folder_text;
using install::kLauncherExecutable;
using install::kStagingFolder;

bool has(std::uint32_t attributes, std::uint32_t flag) { return (attributes & flag) != 0; }

// The step that stopped a batch, for the report. Always false, so a failing step can
// return it.
struct Failure {
    std::wstring step;
    std::wstring file;
    std::uint32_t error = 0;

    bool at(const wchar_t* what, const std::wstring& path, std::uint32_t system_error) {
        step = what;
        file = path;
        error = system_error;
        return false;
    }
};

using Holds = std::vector<std::unique_ptr<platform::HeldFile>>;

// Step 3: before the record, so that a file that cannot be held this way is recorded as a
// copy. Nothing on disk changes here.
bool hold_moved_files(platform::FileSystem& files, const std::wstring& folder,
                      std::vector<Entry>& entries, Holds& holds, install::RetryBudget& retries,
                      Failure& failure) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (!e.moved) continue;
        const std::wstring staged = join(folder, e.staged);
        std::unique_ptr<platform::HeldFile> held;
        if (!retries.retry_sharing([&] { return (held = files.hold_to_move(staged)) != nullptr; })) {
            // Not the user's to write or to give other permissions: a copy has the folder's.
            if (files.last_error() == platform::error::access_denied) {
                e.moved = false;
                continue;
            }
            return failure.at(L"hold the staged file", staged, files.last_error());
        }
        if (!held->flush_to_disk())
            return failure.at(L"write the staged file to disk", staged, files.last_error());
        holds[i] = std::move(held);
    }
    return true;
}

// How each new file went into place in this run: the held staged file itself, or a copy.
using CopiedInPlace = std::vector<bool>;

// The new file into the target's name: the held staged file itself, or a copy where the
// move cannot be (another volume after all) or leaves the file without the folder's
// permissions. The name is free by now, or (`replacing`) still bears the old file, which
// has its set-aside name too and nobody had open. The record's entry says "moved" either
// way: its undo and its end handle a copy too, as the staged file then stays in klUtemp.
bool place_new_file(platform::FileSystem& files, const std::wstring& folder, const Entry& e,
                    bool replacing, std::unique_ptr<platform::HeldFile>& held, bool& copied,
                    install::RetryBudget& retries, Failure& failure) {
    const std::wstring target = join(folder, e.target);
    const std::wstring staged = join(folder, e.staged);
    const std::wstring fresh = join(folder, e.fresh);
    if (e.moved) {
        if (retries.retry([&] {
                return replacing ? held->rename_replacing(target) : held->rename_no_replace(target);
            })) {
            if (retries.retry([&] { return held->take_folder_permissions(); })) return true;
            const std::uint32_t error = files.last_error();
            if (!retries.retry([&] { return held->rename_no_replace(staged); }))
                return failure.at(L"give the new file the folder's permissions", target, error);
            replacing = false;  // the old file keeps only its set-aside name now
        } else if (files.last_error() != platform::error::not_same_device) {
            return failure.at(L"put the new file in place", target, files.last_error());
        }
        held.reset();
        copied = true;
        if (!retries.retry_sharing([&] { return (held = files.copy_held(staged, fresh)) != nullptr; }))
            return failure.at(L"copy the staged file", staged, files.last_error());
    }
    return retries.retry([&] {
               return replacing ? files.rename_replacing(fresh, target)
                                : files.rename_no_replace(fresh, target);
           }) ||
           failure.at(L"put the new file in place", target, files.last_error());
}

// Step 5; false at the first step that fails.
bool put_in_place(platform::FileSystem& files, const std::wstring& folder,
                  const std::vector<Entry>& entries, Holds& holds, CopiedInPlace& copied,
                  install::RetryBudget& retries, Failure& failure) {
    std::set<std::wstring> made;  // the work folder's small folders for the set-aside files
    for (const Entry& e : entries) {
        const auto slash = e.aside.find_last_of(L'\\');
        if (slash == std::wstring::npos || !made.insert(e.aside.substr(0, slash)).second) continue;
        const std::wstring sub = join(folder, e.aside.substr(0, slash));
        const platform::LookUp there = retries.look_up(sub);
        if (there.there() ? !has(there.attributes, platform::attr::directory)
                          : !there.not_there() || !files.create_directory(sub))
            return failure.at(L"make the installer's work folder", sub,
                              there.there() ? 0 : files.last_error());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.moved) continue;
        copied[i] = true;
        const std::wstring staged = join(folder, e.staged);
        if (!retries.retry_sharing([&] {
                return (holds[i] = files.copy_held(staged, join(folder, e.fresh))) != nullptr;
            }))
            return failure.at(L"copy the staged file", staged, files.last_error());
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::wstring target = join(folder, e.target);
        if (e.had_old) {
            if (has(e.old_attributes, platform::attr::read_only) &&
                !retries.retry([&] {
                    return files.set_attributes(target,
                                                e.old_attributes & ~platform::attr::read_only);
                }))
                return failure.at(L"clear the read-only flag", target, files.last_error());
        }
        // An old file that nobody has open gets its set-aside name as a second name, and the
        // new file replaces its name at once (no new name in a folder of thousands). One in
        // use (a program running from the folder in another session) is renamed aside:
        // Windows refuses to replace its name, but lets it be renamed.
        const std::wstring aside = join(folder, e.aside);
        const bool replacing = e.had_old && files.link_aside_unused(target, aside);
        if (e.had_old && !replacing &&
            !retries.retry([&] { return files.rename_no_replace(target, aside); }))
            return failure.at(L"set the old file aside", target, files.last_error());
        bool copy = copied[i];
        if (!place_new_file(files, folder, e, replacing, holds[i], copy, retries, failure))
            return false;
        copied[i] = copy;
    }
    return true;
}

// Step 7, first part, in the run that installed the batch: the copied staged files go
// through their holds, and the holds of the moved ones end, so that klUtemp is as the
// batch leaves it before anything else runs. False when a deletion failed: the batch's
// end then looks at what is on disk.
bool let_staged_files_go(const std::wstring& folder, const std::vector<Entry>& entries,
                         Holds& holds, const CopiedInPlace& copied) {
    bool gone = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A moved file is the installed one: only its hold ends.
        if (copied[i] && !holds[i]->remove_if_same_as(join(folder, entries[i].target)))
            gone = false;
        holds[i].reset();
    }
    return gone;
}

InstallResult run_batch(platform::FileSystem& files, const std::wstring& folder,
                        std::vector<Entry>& entries, Failure& failure, bool& staged_gone) {
    const std::wstring work = join(folder, install::kWorkFolder);
    const std::wstring part = join(folder, install::kRecordBeingWritten);
    const std::wstring prepared = join(folder, install::kRecordPrepared);
    const std::wstring committed = join(folder, install::kRecordCommitted);

    install::RetryBudget placing(files);
    Holds holds(entries.size());
    if (!hold_moved_files(files, folder, entries, holds, placing, failure))
        return InstallResult::not_installed;
    // A client's cache may say "not found" for a work folder and a record that another
    // computer has made since: the making of each answers from the server itself.
    const platform::LookUp work_there = placing.look_up(work);
    if (work_there.there() ? !has(work_there.attributes, platform::attr::directory)
                           : !work_there.not_there() ||
                                 (!files.create_directory(work) &&
                                  files.last_error() != platform::error::already_exists)) {
        (void)failure.at(L"make the installer's work folder", work,
                         work_there.there() ? 0 : files.last_error());
        return InstallResult::not_installed;
    }
    // A scanner may look at the new record at once: its rename is tried again.
    if (!files.write_file(part, install::encode(entries)) ||
        !placing.retry([&] { return files.rename_no_replace(part, prepared); })) {
        const std::uint32_t error = files.last_error();
        (void)failure.at(L"write the installer's record", part, error);
        (void)placing.retry([&] { return platform::remove_file(files, part); });
        // Another batch's record, which the recovery was not shown: its files may be mixed.
        if (error == platform::error::already_exists) {
            (void)failure.at(L"write the installer's record over another batch's", prepared, error);
            return InstallResult::unfinished;
        }
        (void)files.remove_directory(work);  // the next start clears what is left
        return InstallResult::not_installed;
    }
    CopiedInPlace copied(entries.size(), false);
    if (!put_in_place(files, folder, entries, holds, copied, placing, failure) ||
        (!placing.retry([&] { return files.rename_no_replace(prepared, committed); }) &&
         !failure.at(L"commit the installer's record", prepared, files.last_error()))) {
        holds.clear();  // the staged files stay as they are
        install::RetryBudget undoing(files);
        install::Stuck stuck;
        if (install::undo(files, folder, entries, prepared, undoing, &stuck) !=
            install::Ending::files_mixed)
            return InstallResult::not_installed;  // a record left is the next start's
        (void)failure.at((L"undo the batch after failing to " + failure.step).c_str(), stuck.file,
                         stuck.error);
        return InstallResult::unfinished;
    }
    staged_gone = let_staged_files_go(folder, entries, holds, copied);
    return InstallResult::installed;
}

}  // namespace

BatchEnd::BatchEnd(platform::FileSystem& files, std::wstring folder,
                   std::vector<install::Entry> entries, bool staged_gone)
    : files_(files),
      folder_(std::move(folder)),
      entries_(std::move(entries)),
      staged_gone_(staged_gone) {}

// Step 7, the rest. A step that fails leaves the record to the next start.
void BatchEnd::run() {
    install::RetryBudget retries(files_);
    const std::wstring record = join(folder_, install::kRecordCommitted);
    (void)(staged_gone_ ? install::complete_as_placed(files_, folder_, entries_, record, retries)
                        : install::complete(files_, folder_, entries_, record, retries));
    lock.reset();
}

InstallResult install_staged_files(platform::FileSystem& files,
                                   std::vector<platform::DirEntry>& staged_files,
                                   InstallReport* report, std::unique_ptr<BatchEnd>* end) {
    InstallReport scratch;
    InstallReport& r = report ? *report : scratch;
    r = InstallReport{};
    const std::wstring folder = program_folder_text(files);
    install::Stuck stuck;
    const install::Recovery recovery = install::recover(files, folder, &r.recovered, &stuck);
    // Listed under the lock, whose file this run has just made in klUtemp: a file server's
    // client drops its cached listing of a folder it changes, so this one is the server's.
    install::RetryBudget listing(files);
    auto staged = install::list_staged_files(folder, listing);
    const std::uint32_t listing_error = staged ? 0 : files.last_error();
    staged_files = staged ? std::move(*staged) : std::vector<platform::DirEntry>();
    for (const auto& file : staged_files)
        if (to_lower_ascii(trim_trailing(file.name)) == kLauncherExecutable)
            r.left_staged.push_back(file.name);
    Failure failure;
    const auto result = [&](InstallResult outcome) {
        r.failed_step = failure.step;
        r.failed_file = failure.file;
        r.error = failure.error;
        return outcome;
    };
    if (recovery != install::Recovery::clear) {
        (void)failure.at(L"end the batch an earlier run left",
                         stuck.file.empty() ? join(folder, install::kWorkFolder) : stuck.file,
                         stuck.error);
        return result(recovery == install::Recovery::unfinished
                          ? InstallResult::unfinished
                          : InstallResult::earlier_batch_pending);
    }

    if (!staged) {
        // The folder is whole: nothing is known of what is staged, so nothing is begun.
        (void)failure.at(L"list the staged files", join(folder, kStagingFolder), listing_error);
        return result(InstallResult::not_installed);
    }
    install::PlanFailure unplanned;
    auto entries = install::plan_batch(files, folder, staged_files, unplanned);
    if (!entries) {
        (void)failure.at(unplanned.step.c_str(), unplanned.file, files.last_error());
        return result(InstallResult::not_installed);
    }
    if (entries->empty()) return result(InstallResult::nothing_to_install);
    bool staged_gone = false;
    const InstallResult outcome = run_batch(files, folder, *entries, failure, staged_gone);
    if (outcome != InstallResult::installed) return result(outcome);
    std::set<std::wstring> installed;
    for (const Entry& entry : *entries) installed.insert(entry.staged);
    for (const auto& file : staged_files)
        if (installed.count(std::wstring(kStagingFolder) + L"\\" + trim_trailing(file.name)))
            r.installed.push_back(file);
    auto rest = std::make_unique<BatchEnd>(files, folder, std::move(*entries), staged_gone);
    if (end)
        *end = std::move(rest);
    else
        rest->run();
    return result(InstallResult::installed);
}

namespace {

// Whether klUtemp holds work for the installer: a plain file to install, or a batch's
// work folder (a batch to end, old files left to delete). Only then is the lock taken.
bool work_waits(const std::vector<platform::DirEntry>& listing,
                const std::vector<platform::DirEntry>& staged_files) {
    const std::wstring work_folder = to_lower_ascii(install::kWorkFolder);
    for (const auto& entry : listing)
        if ((entry.attributes & platform::attr::directory) &&
            to_lower_ascii(std::wstring(kStagingFolder) + L"\\" + entry.name) == work_folder)
            return true;
    for (const auto& file : staged_files)
        if (to_lower_ascii(trim_trailing(file.name)) != kLauncherExecutable) return true;
    return false;
}

}  // namespace

namespace {

// Without the lock, or without an answer about klUtemp, the update is skipped: the program
// may start only when the system says no batch is half-way. The report says why it was
// skipped, or the question about the record that got no answer.
InstallResult without_the_lock(platform::FileSystem& files, const std::wstring& folder,
                               InstallReport& report, const wchar_t* step,
                               const std::wstring& file, std::uint32_t error) {
    install::RetryBudget asking(files);
    install::Stuck stuck;
    const bool half_way = install::batch_may_be_half_way(files, folder, asking, &stuck);
    if (half_way && !stuck.file.empty()) {
        report.failed_step = L"rule out a batch half-way, after failing to " + std::wstring(step);
        report.failed_file = stuck.file;
        report.error = stuck.error;
    } else {
        report.failed_step = step;
        report.failed_file = file;
        report.error = error;
    }
    return half_way ? InstallResult::unfinished : InstallResult::skipped;
}

InstallResult with_the_lock(platform::FileSystem& files, std::unique_ptr<platform::FileLock> lock,
                            std::vector<platform::DirEntry>& staged_files, InstallReport& report,
                            std::unique_ptr<BatchEnd>* end) {
    auto locked = std::make_unique<LockedFiles>(files, *lock);
    InstallResult result = install_staged_files(*locked, staged_files, &report, end);
    if (locked->lost() && result != InstallResult::installed) {
        // Another launcher may have taken the lock and be at work: it may also have ended
        // this run's batch. Nothing more is changed here.
        const std::wstring step = L"keep the installer's lock to " + report.failed_step;
        const InstallReport before = report;
        if (without_the_lock(files, program_folder_text(files), report, step.c_str(),
                             before.failed_file, platform::error::lock_lost) ==
            InstallResult::unfinished) {
            result = InstallResult::unfinished;
        } else {
            report = before;  // no batch is half-way: another launcher ended it, if it began
            if (result == InstallResult::unfinished) result = InstallResult::not_installed;
        }
    }
    // The lock goes here, after the batch has ended, or with the batch's end.
    if (end && *end) {
        (*end)->lock = std::move(lock);
        (*end)->locked_files = std::move(locked);
    }
    return result;
}

}  // namespace

InstallResult install_updates(platform::FileSystem& files,
                              std::vector<platform::DirEntry>& staged_files, InstallReport& report,
                              const LockWait& wait, std::unique_ptr<BatchEnd>* end) {
    report = InstallReport{};
    staged_files.clear();
    const std::wstring folder = program_folder_text(files);
    const std::wstring staging_folder = join(folder, kStagingFolder);
    install::RetryBudget asking(files);
    const auto unanswered = [&](const wchar_t* step, const std::wstring& file) {
        return without_the_lock(files, folder, report, step, file, files.last_error());
    };
    // Without klUtemp there is no batch, staged or under way (its record lives there).
    const platform::LookUp staging = asking.look_up(staging_folder);
    if (staging.not_there() || (staging.there() && !has(staging.attributes, platform::attr::directory)))
        return InstallResult::nothing_to_install;
    if (!staging.there()) return unanswered(L"ask for the staging folder", staging_folder);
    const auto listing = asking.list(staging_folder);
    if (!listing) return unanswered(L"list the staging folder", staging_folder);
    staged_files = install::staged_in(*listing);
    // A listing may be an old one that a file server's client kept: the work folder is asked
    // for too before the lock is passed over.
    if (!work_waits(*listing, staged_files) &&
        install::folder_surely_missing(files, asking.look_up(join(folder, install::kWorkFolder)),
                                       join(folder, install::kWorkFolder))) {
        for (const auto& file : staged_files) report.left_staged.push_back(file.name);
        return InstallResult::nothing_to_install;
    }
    const std::wstring lock_file = join(folder, install::kLockFile);
    const std::uint64_t began = wait.now_ms ? wait.now_ms() : 0;
    for (bool waited = false;; waited = true) {
        report.waited_for_another = waited;
        platform::LockAttempt attempt = files.try_lock(lock_file);
        if (attempt.lock) {
            const InstallResult result =
                with_the_lock(files, std::move(attempt.lock), staged_files, report, end);
            report.waited_for_another = waited;
            return result;
        }
        if (!attempt.busy) {
            // No rights to make the lock in klUtemp, say: nothing is installed, and the program
            // starts only when no batch is half-way.
            return without_the_lock(files, folder, report, L"take the installer's lock",
                                    lock_file, attempt.error);
        }
        if (wait.stop && wait.stop()) return InstallResult::stopped;
        if (wait.now_ms && wait.now_ms() - began >= static_cast<std::uint64_t>(wait.bound.count())) {
            // The holder may be at work on a batch or hung in one: a batch half-way (its
            // record prepared, not committed) may have mixed the program files.
            report.waited_past_the_bound = true;
            return without_the_lock(files, folder, report, L"take the installer's lock", lock_file,
                                    platform::error::sharing_violation);
        }
        if (wait.pause) wait.pause();
    }
}

platform::Message unfinished_update_message(const std::wstring& program_folder,
                                            const std::wstring& file,
                                            const std::wstring& error_text) {
    const std::wstring inside = join(program_folder, L"");
    const bool in_folder = file.size() > inside.size() &&
                           to_lower_ascii(file.substr(0, inside.size())) == to_lower_ascii(inside);
    platform::Message message;
    message.text = L"Korvel cannot run at this time because an update of its program files "
                   L"could not be finished in|the folder: " +
                   program_folder + L".||" + (in_folder ? file.substr(inside.size()) : file) +
                   L": " + error_text + L"||The update will be finished when Korvel is next started.";
    message.caption = L"Error Encountered";
    message.icon = platform::MessageIcon::exclamation;
    return message;
}

}  // namespace korvel::update
