#pragma once
// The file operations the launcher needs. Paths are full or relative to the current
// directory; results report success so callers that care can examine them.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel::platform {

namespace attr {
constexpr std::uint32_t read_only = 0x1;
constexpr std::uint32_t hidden = 0x2;
constexpr std::uint32_t system = 0x4;
constexpr std::uint32_t directory = 0x10;
constexpr std::uint32_t archive = 0x20;
constexpr std::uint32_t normal = 0x80;
constexpr std::uint32_t reparse_point = 0x400;  // a link: its name leads elsewhere
constexpr std::uint32_t offline = 0x1000;
}  // namespace attr

struct DirEntry {
    std::wstring name;        // long name, no folder
    std::wstring short_name;  // 8.3 name, or the long name when there is none
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
};

// A file held since it was copied (FileSystem::copy_held) or taken to be moved
// (FileSystem::hold_to_move): nobody can write, rename or delete it meanwhile, so it is still
// exactly what was copied or taken, under the name it was given. The hold ends with the object.
class HeldFile {
public:
    virtual ~HeldFile() = default;
    // Deletes the held file, whatever name it has come to bear, but only when it still holds
    // what `copy` holds (the copy may have been renamed since). True when it is gone or
    // differs, so that it stays as a newer file; false when the delete failed.
    virtual bool remove_if_same_as(const std::wstring& copy) = 0;
    // Renames the held file itself (not whatever bears its name by now) to `to`, which must
    // be free.
    virtual bool rename_no_replace(const std::wstring& to) = 0;
    // The same onto the name of a file that is there: Windows refuses it (access denied)
    // while anyone has that file open, whatever its sharing.
    virtual bool rename_replacing(const std::wstring& to) = 0;
    // Writes the file's data through to the disk: a power cut keeps renames and deletes in
    // their order, but may lose data that was never flushed.
    virtual bool flush_to_disk() = 0;
    // Drops the permissions the file brought from where it was staged and takes those its
    // folder passes on, as a file copied there would have. Only for a file taken to be moved.
    // Refused (error::no_inheritance) where the folder passes nothing on to files, as that
    // would leave the file with an empty list that lets nobody open it: it is copied instead.
    virtual bool take_folder_permissions() = 0;
};

// An exclusive hold on a file (FileSystem::try_lock); it ends with the object, or with its
// holder's process.
class FileLock {
public:
    virtual ~FileLock() = default;
    // Whether the hold is still there. On a file server it is an open handle, which the server
    // closes when the connection drops: another launcher may then take the lock.
    virtual bool still_held() = 0;
};

// What the system said of a name.
struct LookUp {
    enum class Answer { there, not_there, no_answer };
    Answer answer = Answer::no_answer;
    std::uint32_t attributes = 0;  // when there
    std::uint32_t error = 0;       // when not there or no answer: the system's error
    bool there() const { return answer == Answer::there; }
    bool not_there() const { return answer == Answer::not_there; }
};

struct LockAttempt {
    std::unique_ptr<FileLock> lock;  // set when the hold was taken
    bool busy = false;               // another holds it: try again later
    std::uint32_t error = 0;         // neither: the system's reason
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True for a file or folder of that name that is not marked offline.
    virtual bool exists(const std::wstring& path) = 0;
    // Attributes of the entry, or nullopt when there is none.
    virtual std::optional<std::uint32_t> attributes(const std::wstring& path) = 0;
    virtual bool set_attributes(const std::wstring& path, std::uint32_t attributes) = 0;
    virtual std::optional<std::uint64_t> file_size(const std::wstring& path) = 0;

    // Every entry of a folder except "." and "..", in the file system's order; empty when
    // the folder is missing. nullopt when the system gave no whole answer (a network error,
    // no right to list): then nothing is known of what the folder holds.
    virtual std::optional<std::vector<DirEntry>> list(const std::wstring& folder) = 0;
    // Asks the system whether something bears the name `path`, through an open of the entry
    // itself rather than a query that a file server's client may answer from its caches of
    // listings and file information. Only "file or path not found" is taken for "not there".
    // A client may still answer an open from its cache of names it was told were missing (up
    // to 5 s by default), whatever another computer has made since.
    virtual LookUp look_up(const std::wstring& path) = 0;
    // Asks by making the name anew, as a file that goes again as its handle closes: a create
    // must reach the file system itself. There: the name is taken; not there: it was free and
    // nothing is left (error 0), or its folder is missing (error::path_not_found); no answer
    // otherwise (access denied where the user may not make files).
    virtual LookUp look_up_by_making(const std::wstring& path) = 0;

    // Copies a file, replacing an existing target file (the target path is used as given).
    // The copy's data is not flushed.
    virtual bool copy(const std::wstring& from, const std::wstring& to) = 0;
    // Deletes a file outright (no recycle bin), a read-only one included.
    virtual bool remove(const std::wstring& path) = 0;
    // Renames by name within one volume, never replacing: fails when `to` exists. Metadata
    // only: a power cut keeps renames and deletes in their order, nothing is flushed.
    virtual bool rename_no_replace(const std::wstring& from, const std::wstring& to) = 0;
    // As rename_no_replace, onto the name of a file that is there (see HeldFile).
    virtual bool rename_replacing(const std::wstring& from, const std::wstring& to) = 0;
    // Gives the file at `target` the free name `aside` too (a second name of the same file),
    // but only while nobody has it open, so that a new file can then replace the target's
    // name at once. Refused (sharing violation) for a file in use, such as a running program;
    // refused where the volume has no second names.
    virtual bool link_aside_unused(const std::wstring& target, const std::wstring& aside) = 0;
    // True when both files exist and hold the same bytes.
    virtual bool same_contents(const std::wstring& a, const std::wstring& b) = 0;

    // Copies `from` to `to`, a name that must be free, reading `from` once while nobody may
    // write it, and holds `from` so until the result goes. The copy's data is flushed to disk
    // and its permissions are its folder's. Null on failure (then nothing is left at `to`).
    virtual std::unique_ptr<HeldFile> copy_held(const std::wstring& from,
                                                const std::wstring& to) = 0;
    // Holds the plain file `path` to be moved: nobody else may write, rename or delete it, and
    // the holder may write it (to flush it) and set its permissions. Null on failure; a folder
    // or a link is refused (moving it would move something else); access denied when the
    // file may not be written or its permissions set (read-only, or not the user's to change).
    virtual std::unique_ptr<HeldFile> hold_to_move(const std::wstring& path) = 0;
    // A number later than any this process gave before and than the clock's (the time in
    // 100 ns steps), for names that no earlier batch's file bears: batches follow one another
    // under the lock. (Two launchers at once may get the same number; a clock set back may
    // give one again: a name that is taken then fails the step that takes it.)
    virtual std::uint64_t unique_stamp() = 0;
    // The serial number of the volume that holds `path` (64 bits where the system gives them);
    // 0 or nullopt when it cannot be told.
    virtual std::optional<std::uint64_t> volume_serial(const std::wstring& path) = 0;

    // Takes an exclusive hold on the file `path` (made for the hold when missing, and gone
    // again after it) that no other process, on this computer or another, can take
    // meanwhile. A file system that cannot hold a file says so as an error.
    virtual LockAttempt try_lock(const std::wstring& path) = 0;
    // A short pause before a step the system refused for a moment is tried again (a scanner
    // or the indexer had the file open).
    virtual void wait_for_retry(std::chrono::milliseconds pause) = 0;

    // Small text files (records of the launcher's own); writes are flushed to disk.
    virtual std::optional<std::string> read_file(const std::wstring& path) = 0;
    virtual bool write_file(const std::wstring& path, const std::string& contents) = 0;

    virtual bool create_directory(const std::wstring& path) = 0;  // one level
    virtual bool remove_directory(const std::wstring& path) = 0;  // must be empty
    // Creates every missing folder along the path, level by level after the drive (or the
    // server and share of a network path). Nothing is reported.
    virtual void create_directories(const std::wstring& path) = 0;

    virtual std::wstring current_directory() = 0;  // full path, no trailing "\" but a root's
    virtual bool set_current_directory(const std::wstring& path) = 0;
    virtual std::wstring short_path(const std::wstring& path) = 0;  // unchanged when none
    virtual std::wstring long_path(const std::wstring& path) = 0;   // unchanged when none

    // The system's error code of the latest operation that failed (0 when unknown), for
    // the support log's account of a failure.
    virtual std::uint32_t last_error() = 0;
};

// The system's errors the file functions give while another program has a file open for a
// moment (a scanner, the indexer, a backup): the step may work when tried again.
namespace error {
constexpr std::uint32_t access_denied = 5;
constexpr std::uint32_t sharing_violation = 32;
constexpr std::uint32_t lock_violation = 33;
constexpr std::uint32_t not_same_device = 17;  // a rename to another volume: nothing changed
constexpr std::uint32_t file_not_found = 2;
constexpr std::uint32_t path_not_found = 3;
// Something bears the name already (a rename that does not replace, a new folder): the
// server's own answer, which no cache of "not found" gives.
constexpr std::uint32_t already_exists = 183;
// The installer's lock was lost while held (ERROR_NETNAME_DELETED: the connection dropped).
constexpr std::uint32_t lock_lost = 64;
// A folder that passes no permission on to files (ERROR_NO_INHERITANCE).
constexpr std::uint32_t no_inheritance = 1391;
}  // namespace error
// Whether an error says that nothing bears the name: the only failure that answers a question.
bool not_there(std::uint32_t system_error);
bool refused_for_now(std::uint32_t system_error);

// Whether both volumes are known and the same, so that a file can be renamed from one place
// to the other. A volume that cannot be told (0) is never taken for the same.
bool on_one_volume(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b);
// Whether both volumes are known and differ, so that a rename cannot work.
bool on_other_volumes(std::optional<std::uint64_t> a, std::optional<std::uint64_t> b);

}  // namespace korvel::platform
