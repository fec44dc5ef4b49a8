// Installing the staged files as one batch.
//
// A copy can fail at any time (file in use, antivirus, disk full, no rights) and the
// process can be killed at any time, so no step may lose an installed file or leave old
// and new program files side by side. The batch goes like this (paths relative to the
// program folder F; see install_batch.h for the record):
//
//   0. Lock: every step below runs under the installer's lock (install_updates), so a
//      batch's record belongs to a run that has died, never to one still at work.
//   1. Recover: a record left by an earlier run is ended first (below), before klUtemp
//      is listed. When it cannot be ended, no new batch begins.
//   2. Plan (install_plan.h): each plain staged file N (not korvel.exe) gets its target N,
//      or N\N when F has a folder named N, and a set-aside name of our own that no file
//      has, "~korvel-old-<i>.tmp". Where klUtemp and the target share a volume the staged
//      file itself is moved into place; elsewhere (and for a link) it is copied first, to
//      a fresh name "~korvel-new-<i>.tmp" beside the target. A target that is itself a
//      folder cannot be replaced: the whole batch waits.
//   3. Record: the plan is written to klUtemp\~korvel-install\batch.part, flushed, and
//      renamed to batch.prepared. No program file has changed before this point.
//   4. Hold every staged file so that nobody can change it until the batch has ended (a
//      file still being written fails the batch), copying those that are not moved.
//   5. For every target: clear a read-only flag, give the old file its set-aside name,
//      move the held staged file (or the fresh copy) to the target.
//   6. Commit point: rename batch.prepared to batch.committed, written through: the disk
//      takes it after every rename before it, so one flush serves them all.
//   7. Delete the copied staged files (those still as they were copied: one staged
//      meanwhile waits for the next batch), then the set-aside files, the record and the
//      work folder (BatchEnd: this part may run while the launch goes on, the lock held
//      until it ends).
//
// Any failure before the commit point undoes the batch: each target gets its old file
// (and attributes) back, a moved staged file goes back to klUtemp, the fresh copies go,
// the staged files stay. A record that exists is whole (written aside, then renamed);
// renames are atomic.
// So the next start finds either no record (nothing changed, or all was ended), a
// prepared record (undo: every step checks what is on disk first, so undoing a half-done
// or half-undone batch is safe), or a committed one (every new file is in place:
// complete it). A record that cannot be ended stays, and the next start tries again.
#include "handover/update_installer.h"

#include <memory>
#include <set>

#include "handover/install_plan.h"
#include "handover/program_folder.h"
#include "platform/text.h"

namespace korvel::handover {

namespace {

using install::Entry;
using install::join;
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

// Steps 4 and 5; false at the first step that fails. The renames wait for the commit
// point's flush.
bool put_in_place(platform::FileSystem& files, const std::wstring& folder,
                  const std::vector<Entry>& entries, Holds& holds, Failure& failure) {
    std::set<std::wstring> made;  // the work folder's small folders for the copies
    for (const Entry& e : entries)
        for (const std::wstring* path : {&e.fresh, &e.aside}) {
            const auto slash = path->find_last_of(L'\\');
            if (slash == std::wstring::npos || !made.insert(path->substr(0, slash)).second) continue;
            const std::wstring sub = join(folder, path->substr(0, slash));
            const auto there = files.attributes(sub);
            if (there ? !has(*there, platform::attr::directory) : !files.create_directory(sub))
                return failure.at(L"make the installer's work folder", sub,
                                  there ? 0 : files.last_error());
        }
    for (const Entry& e : entries) {
        const std::wstring staged = join(folder, e.staged);
        auto held =
            install::moved(e) ? files.hold(staged) : files.copy_held(staged, join(folder, e.fresh));
        if (!held)
            return failure.at(install::moved(e) ? L"hold the staged file" : L"copy the staged file",
                              staged, files.last_error());
        holds.push_back(std::move(held));
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::wstring target = join(folder, e.target);
        if (e.had_old) {
            if (has(e.old_attributes, platform::attr::read_only) &&
                !files.set_attributes(target, e.old_attributes & ~platform::attr::read_only))
                return failure.at(L"clear the read-only flag", target, files.last_error());
            if (!files.keep_aside(target, join(folder, e.aside)))
                return failure.at(L"set the old file aside", target, files.last_error());
        }
        if (install::moved(e) ? !holds[i]->move_to(target)
                              : !files.replace_unflushed(join(folder, e.fresh), target))
            return failure.at(L"put the new file in place", target, files.last_error());
    }
    return true;
}

// Step 7, first part, in the run that installed the batch: the copied staged files go
// through their holds, and the holds of the moved ones end, so that klUtemp is as the
// batch leaves it before anything else runs. False when a deletion failed.
bool let_staged_files_go(const std::wstring& folder, const std::vector<Entry>& entries,
                         Holds& holds) {
    bool ok = true;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // A moved file is the installed one: only its hold ends.
        if (!install::moved(e) && !holds[i]->remove_if_same_as(join(folder, e.target))) ok = false;
        holds[i].reset();
    }
    return ok;
}

bool run_batch(platform::FileSystem& files, const std::wstring& folder,
               const std::vector<Entry>& entries, Failure& failure, bool& staged_gone) {
    const std::wstring work = join(folder, install::kWorkFolder);
    const std::wstring part = join(folder, install::kRecordBeingWritten);
    const std::wstring prepared = join(folder, install::kRecordPrepared);
    const std::wstring committed = join(folder, install::kRecordCommitted);

    const auto work_attributes = files.attributes(work);
    if (work_attributes ? !has(*work_attributes, platform::attr::directory)
                        : !files.create_directory(work))
        return failure.at(L"make the installer's work folder", work,
                          work_attributes ? 0 : files.last_error());
    if (!files.write_file(part, install::encode(entries)) || !files.rename(part, prepared)) {
        (void)failure.at(L"write the installer's record", part, files.last_error());
        (void)install::remove_file(files, part);  // the next start clears what is left
        (void)files.remove_directory(work);
        return false;
    }
    Holds holds;
    if (!put_in_place(files, folder, entries, holds, failure) ||
        (!files.rename(prepared, committed) &&
         !failure.at(L"commit the installer's record", prepared, files.last_error()))) {
        holds.clear();  // the staged files stay as they are
        (void)install::undo(files, folder, entries, prepared);  // or the next start does
        return false;
    }
    staged_gone = let_staged_files_go(folder, entries, holds);
    return true;
}

}  // namespace

BatchEnd::BatchEnd(platform::FileSystem& files, std::wstring folder,
                   std::vector<install::Entry> entries, bool staged_gone)
    : files_(files),
      folder_(std::move(folder)),
      entries_(std::move(entries)),
      staged_gone_(staged_gone) {}

// Step 7, the rest: it knows where each file is, so it asks nothing first. A step that
// fails leaves the record to complete(), which looks first, or else to the next start.
void BatchEnd::run() {
    const std::wstring record = join(folder_, install::kRecordCommitted);
    bool ok = staged_gone_;
    for (const Entry& e : entries_)
        if (e.had_old && !files_.remove(join(folder_, e.aside))) ok = false;
    if (ok && install::remove_file(files_, record))
        install::remove_work_folder(files_, folder_, entries_);
    else
        (void)install::complete(files_, folder_, entries_, record);
    lock.reset();
}

InstallResult install_staged_files(platform::FileSystem& files,
                                   std::vector<platform::DirEntry>& staged_files,
                                   InstallReport* report, std::unique_ptr<BatchEnd>* end) {
    InstallReport scratch;
    InstallReport& r = report ? *report : scratch;
    r = InstallReport{};
    const std::wstring folder = program_folder_text(files);
    const bool clear = install::recover(files, folder, &r.recovered);
    staged_files = install::list_staged_files(files, folder);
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
    if (!clear) {
        (void)failure.at(L"end the batch an earlier run left", join(folder, install::kWorkFolder),
                         files.last_error());
        return result(InstallResult::earlier_batch_pending);
    }

    install::PlanFailure unplanned;
    const auto entries = install::plan_batch(files, folder, staged_files, unplanned);
    if (!entries) {
        (void)failure.at(unplanned.step.c_str(), unplanned.file, 0);
        return result(InstallResult::not_installed);
    }
    if (entries->empty()) return result(InstallResult::nothing_to_install);
    bool staged_gone = false;
    if (!run_batch(files, folder, *entries, failure, staged_gone))
        return result(InstallResult::not_installed);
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

InstallResult install_updates(platform::FileSystem& files,
                              std::vector<platform::DirEntry>& staged_files, InstallReport& report,
                              const LockWait& wait, std::unique_ptr<BatchEnd>* end) {
    report = InstallReport{};
    staged_files.clear();
    const std::wstring folder = program_folder_text(files);
    // Without klUtemp there is no batch, staged or under way (its record lives there).
    const auto staging = files.attributes(join(folder, kStagingFolder));
    if (!staging || !has(*staging, platform::attr::directory))
        return InstallResult::nothing_to_install;
    bool waited = false;
    for (;;) {
        platform::LockAttempt attempt = files.try_lock(join(folder, install::kLockFile));
        if (attempt.lock) {
            const InstallResult result = install_staged_files(files, staged_files, &report, end);
            report.waited_for_another = waited;
            // The lock goes here, after the batch has ended, or with the batch's end.
            if (end && *end) (*end)->lock = std::move(attempt.lock);
            return result;
        }
        report.waited_for_another = waited;
        if (!attempt.busy) {
            report.failed_step = L"take the installer's lock";
            report.failed_file = join(folder, install::kLockFile);
            report.error = attempt.error;
            return InstallResult::not_installed;
        }
        waited = true;
        report.waited_for_another = true;
        if (wait.stop && wait.stop()) return InstallResult::stopped;
        if (wait.pause) wait.pause();
    }
}

}  // namespace korvel::handover
