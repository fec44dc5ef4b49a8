#pragma once
// The update installer: the program files staged in klUtemp replace their namesakes in
// the program folder (or join it), all of them or none.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/install_batch.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"

namespace korvel::update {

enum class InstallResult {
    nothing_to_install,     // no staging folder, or nothing in it to install
    installed,              // every staged file is in place
    not_installed,          // the program folder is as it was; the staged files stay
    earlier_batch_pending,  // an earlier batch could not be ended, but no program file is
                            // mixed; nothing new was begun
    stopped,  // the user closed the window while another launcher held the lock: nothing done
    skipped,  // another launcher held the lock past the bound, or the lock or klUtemp's
              // listing got no answer (failed_step says which), and the system says no batch
              // is half-way: the update waits for a later start
    // A batch could be neither finished nor undone, or one may be half-way and cannot be
    // ruled out (another launcher holds the lock past the bound, a question got no answer,
    // the lock was lost while held): old and new program files may stand side by side, so
    // the accounting program must not start. The next start ends the batch.
    unfinished,
};

// What the installer did, for the support log.
struct InstallReport {
    install::Recovered recovered = install::Recovered::nothing;  // an earlier run's batch
    std::vector<platform::DirEntry> installed;                   // each staged file put in place
    std::vector<std::wstring> left_staged;  // names staged but never installed (korvel.exe)
    // Why the batch was not installed: the step, its file and the system's error code (0
    // when the system gave none).
    std::wstring failed_step;
    std::wstring failed_file;
    std::uint32_t error = 0;
    bool waited_for_another = false;  // another launcher held the installer's lock first
    bool waited_past_the_bound = false;  // and still held it when the wait's bound was spent
};

// The end of an installed batch that the launch need not wait for: the old files that
// were set aside are deleted (one still in use is left for a later start), then the
// batch's record and work folder. Every new file is in place, on disk, and klUtemp's
// staged files are gone by then. Not run, it leaves the batch for the next start to end.
class BatchEnd {
public:
    // `staged_gone`: the run let every staged file go (the copied ones are deleted).
    BatchEnd(platform::FileSystem& files, std::wstring folder, std::vector<install::Entry> entries,
             bool staged_gone);
    void run();  // once; then lets the lock go

    std::unique_ptr<platform::FileLock> lock;  // the installer's, held until the end has run
    std::unique_ptr<platform::FileSystem> locked_files;  // the files the end works on, checked
                                                         // against the lock

private:
    platform::FileSystem& files_;
    std::wstring folder_;
    std::vector<install::Entry> entries_;
    bool staged_gone_;
};

// How long a launcher waits for another one's lock before it starts the program without
// the update: a holder may never let go (a hung launcher; a computer that lost power
// while it held the lock on a file server, which holds it until it notices).
inline constexpr std::chrono::milliseconds kLockWaitBound{30000};

// How a launcher waits while another one holds the installer's lock.
struct LockWait {
    std::function<bool()> stop;    // true once the user has closed the window: wait no longer
    std::function<void()> pause;   // a moment between two tries
    std::function<std::uint64_t()> now_ms;  // a steady clock for the bound
    std::chrono::milliseconds bound = kLockWaitBound;
};

// The update step. Only when klUtemp holds a plain file to install or a batch's work
// folder, it takes the installer's lock (waiting as `wait` says while another launcher
// holds it, at most its bound; no batch is touched without it), then installs as below and
// lets the lock go. The lock is a file in klUtemp that the system frees when its holder
// dies, on this computer or, for a program folder on a file share, on another. Given
// `end`, an installed batch's end is left there, holding the lock, for the caller to run.
// The program may start only on a folder seen whole: a question that gets no answer (klUtemp,
// its listing, the lock) counts against the start unless the system says that no batch's
// record is there.
InstallResult install_updates(platform::FileSystem& files,
                              std::vector<platform::DirEntry>& staged_files, InstallReport& report,
                              const LockWait& wait, std::unique_ptr<BatchEnd>* end = nullptr);

// With the installer's lock held: ends a batch that an earlier run left unfinished, lists
// the plain files of klUtemp into `staged_files` (in the file system's order) and installs
// them as one batch; a staged korvel.exe stays where it is. The launch goes on unless the
// result is `unfinished`. Given `end`, an installed batch's end is left there.
InstallResult install_staged_files(platform::FileSystem& files,
                                   std::vector<platform::DirEntry>& staged_files,
                                   InstallReport* report = nullptr,
                                   std::unique_ptr<BatchEnd>* end = nullptr);

// What the user is told when the update left the program files so that the accounting
// program must not start: the program folder, the file (relative to it where it lies in
// it) and the system's text for the error.
platform::Message unfinished_update_message(const std::wstring& program_folder,
                                            const std::wstring& file,
                                            const std::wstring& error_text);

}  // namespace korvel::update
