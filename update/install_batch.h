#pragma once
// One batch of the update installer as it is recorded on disk, and the two ways to end
// it: complete it (once every new file is in place) or undo it (before that). Both look
// at what is on disk before each step, so either can be run again after an interruption.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace korvel::update::install {

// Paths relative to the program folder: the next run reads the record the same way
// whatever form (short or long) of the folder it works out.
struct Entry {
    std::wstring staged;  // klUtemp\N
    std::wstring target;  // N, or N\N when the program folder has a folder named N
    // The name a copy of the staged file has beside the target before it takes the
    // target's place. Unused when the staged file itself is moved.
    std::wstring fresh;
    std::wstring aside;  // where the old target waits until the batch is done
    bool had_old = false;
    std::uint32_t old_attributes = 0;
    // The staged file itself goes into place (on one volume: no bytes to copy), and back to
    // klUtemp when the batch is undone; else a copy of it does.
    bool moved = false;
};

// The record lives in a sub-folder of klUtemp: the listing of staged files takes plain
// files only, so nothing of the installer's own is ever taken for a staged file.
inline constexpr wchar_t kWorkFolder[] = L"klUtemp\\~korvel-install";
// Written here first, then renamed, so a record that exists is always whole.
inline constexpr wchar_t kRecordBeingWritten[] = L"klUtemp\\~korvel-install\\batch.part";
// Changes to the program folder may have begun; an interrupted batch is undone.
inline constexpr wchar_t kRecordPrepared[] = L"klUtemp\\~korvel-install\\batch.prepared";
// Every new file is in place; an interrupted batch is completed.
inline constexpr wchar_t kRecordCommitted[] = L"klUtemp\\~korvel-install\\batch.committed";
// Old files that could not be deleted yet (a program still runs them in another session):
// each ended batch that leaves some writes a list "leftovers-<n>" of its own, never
// replacing one, and every later start deletes what it can.
inline constexpr wchar_t kLeftoversBeingWritten[] = L"klUtemp\\~korvel-install\\leftovers.part";
inline constexpr wchar_t kLeftoversPrefix[] = L"leftovers-";

std::string encode(const std::vector<Entry>& entries);
// nullopt for anything but a whole record of safe relative paths.
std::optional<std::vector<Entry>> decode(const std::string& text);

std::string encode_leftovers(const std::vector<std::wstring>& paths);
// nullopt for anything but a whole list of the installer's own set-aside names.
std::optional<std::vector<std::wstring>> decode_leftovers(const std::string& text);

// Runs a file step again while the system refuses it for a moment (a scanner or the
// indexer has the file open), pausing a little longer each time, until the step works or
// the bound for all the steps it serves is spent. Built for one part of a batch: its
// placing, its undo, its end, a recovery.
inline constexpr std::chrono::milliseconds kRetryBound{2000};
class RetryBudget {
public:
    explicit RetryBudget(platform::FileSystem& files, std::chrono::milliseconds bound = kRetryBound)
        : files_(files), left_(bound) {}
    // The step's result; the system's error of its last try stays the file system's.
    bool retry(const std::function<bool()>& step);
    // As retry(), but access denied is final (a file that may not be written stays so).
    bool retry_sharing(const std::function<bool()>& step);
    // Questions, asked again while the system gives no answer, whatever its error: only "not
    // there" (file or path not found) answers one. What is still unanswered stays so; the
    // error is the file system's.
    platform::LookUp look_up(const std::wstring& path);
    std::optional<std::vector<platform::DirEntry>> list(const std::wstring& folder);
    std::optional<std::string> read(const std::wstring& path);  // nullopt: not there, or no answer

private:
    bool retry_while(const std::function<bool()>& step, bool access_denied_too);
    // Asks until `answered` or the budget is spent.
    bool ask(const std::function<bool()>& answered);
    platform::FileSystem& files_;
    std::chrono::milliseconds left_;
    std::chrono::milliseconds next_pause_{20};
};

// How far an ending got.
enum class Ending {
    done,         // the batch is ended and its record gone
    files_whole,  // every program file is whole and of one version; the record stays
    files_mixed,  // old and new program files may stand side by side; the record stays
};

// The step that kept an ending from being done, for the support log.
struct Stuck {
    std::wstring file;
    std::uint32_t error = 0;
};

// Removes the folders the batch's copies were put in (empty by now), then the work folder;
// what cannot be removed stays for the next start.
void remove_work_folder(platform::FileSystem& files, const std::wstring& folder,
                        const std::vector<Entry>& entries);

// Puts every target back as it was before the batch (old contents and attributes, or no
// file), then removes the batch's copies and the record.
Ending undo(platform::FileSystem& files, const std::wstring& folder,
            const std::vector<Entry>& entries, const std::wstring& record, RetryBudget& retries,
            Stuck* stuck = nullptr);

// With every new file in place: deletes the set-aside old files and the staged files that
// were installed, then the record. An old file that cannot be deleted yet is listed as a
// leftover for later starts. Never files_mixed.
Ending complete(platform::FileSystem& files, const std::wstring& folder,
                const std::vector<Entry>& entries, const std::wstring& record, RetryBudget& retries,
                Stuck* stuck = nullptr);

// The same in the run that placed every new file and let the staged ones go: it knows
// where each file is, so it asks nothing first (on a folder of thousands of files the
// look-ups cost more than the deletions). Only set-aside files are left to delete.
Ending complete_as_placed(platform::FileSystem& files, const std::wstring& folder,
                          const std::vector<Entry>& entries, const std::wstring& record,
                          RetryBudget& retries, Stuck* stuck = nullptr);

// Ends a batch that an earlier run left unfinished: completes a committed one, undoes a
// prepared one, deletes the leftovers it can (once each: one still in use waits for a
// later start) and clears the work folder. `ended`, when given, learns what became of
// such a batch.
enum class Recovered { nothing, completed, undone };
enum class Recovery {
    clear,       // no batch is left: a new one may begin
    pending,     // a record stays (a committed one unreadable, or an end that failed) but every
                 // program file is whole and of one version
    unfinished,  // a prepared batch could not be undone, or cannot be read or ruled out: the
                 // program folder may be mixed
};
Recovery recover(platform::FileSystem& files, const std::wstring& folder,
                 Recovered* ended = nullptr, Stuck* stuck = nullptr);

// A stamp as the installer's names bear it: 16 hex digits.
std::wstring stamp_text(std::uint64_t stamp);

// Whether a look-up's "not there" stands. A file server's client may answer it from its cache
// of names it was told were missing (up to 5 s by default), whatever another computer has made
// since; a create reaches the file system itself. Where the user may not make files there,
// the look-up's answer stands.
// The name itself is made for a moment: only under the lock, where it meets no launcher's work.
bool surely_not_there(platform::FileSystem& files, const platform::LookUp& asked,
                      const std::wstring& path);
// The look-up, made sure of so: "there" where the name is taken after all (its attributes
// unknown), no answer where making it gave none.
platform::LookUp made_sure(platform::FileSystem& files, const platform::LookUp& asked,
                           const std::wstring& path);
// A folder, by a name of this run's own made in it, which meets nobody's: also without the lock.
bool folder_surely_missing(platform::FileSystem& files, const platform::LookUp& asked,
                           const std::wstring& folder);

// Whether a batch may be half-way, asked without the lock: only a prepared record that the
// system says is not there rules it out (a committed batch has every new file in place).
// `stuck` learns the question when it got no answer.
bool batch_may_be_half_way(platform::FileSystem& files, const std::wstring& folder,
                           RetryBudget& retries, Stuck* stuck = nullptr);

}  // namespace korvel::update::install
