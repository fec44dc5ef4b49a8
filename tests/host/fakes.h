#pragma once
// In-memory stand-ins for the platform seams, shared by the host tests.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/launcher.h"

namespace korvel::fake {

std::wstring lower(std::wstring s);

// The Windows profile functions' semantics over a map: names match regardless of case,
// values lose surrounding blanks and one pair of quotes, at most 1023 characters.
class Profile : public platform::Profile {
public:
    std::wstring read(const std::wstring& file, const std::wstring& section,
                      const std::wstring& key, const std::wstring& fallback) override;
    void write(const std::wstring& file, const std::wstring& section, const std::wstring& key,
               const std::wstring& value) override;

    // Raw stored value, or nullopt.
    std::optional<std::wstring> value(const std::wstring& file, const std::wstring& section,
                                      const std::wstring& key) const;
    void set(const std::wstring& file, const std::wstring& section, const std::wstring& key,
             const std::wstring& value) {
        files[lower(file)][lower(section)][lower(key)] = value;
    }
    bool has_file(const std::wstring& file) const { return files.count(lower(file)) != 0; }

    std::map<std::wstring, std::map<std::wstring, std::map<std::wstring, std::wstring>>> files;
    std::vector<std::wstring> log;  // "write <section>/<key>=<value>", "read <section>/<key>"
    // Files whose writes do not take effect (a folder that could not be created).
    std::function<bool(const std::wstring& file)> unwritable;
};

// A file system of full paths ("C:\a\b"), case-insensitive, that keeps Windows' own file
// rules where the update installer's safety rests on them: a test that passes here must not
// pass only because the fake is looser than NTFS or a Windows file server. The rules, from
// Microsoft's documentation:
// - Sharing belongs to the file, not the name, and an open must suit every other open of the
//   file (CreateFile, "Creating and Opening Files": the share mode of each open against the
//   access of the others, and the other way round). A rename or delete opens the file for
//   DELETE access.
// - A name that anyone has open cannot be replaced (FileRenameInformation without POSIX
//   semantics: access denied), whatever that open shares.
// - A running program or loaded DLL is open as an image: it shares reading and deletion,
//   so it can be renamed, but neither deleted (STATUS_CANNOT_DELETE: access denied) nor
//   written.
// - File ids may read 0 (MS-FSCC 2.4.22, a file system without 64-bit ids), and a volume's
//   serial may be unknown: volume_serial() can give 0.
// - Scanners and the indexer open new files for a moment without delete sharing: scan()
//   opens a file for some milliseconds of the model's clock, which wait_for_retry() turns.
// - A power cut, unlike a kill, keeps renames and deletes in their order but not data that
//   was never flushed (NTFS journals metadata only; FlushFileBuffers writes data through):
//   power_cut() zeroes every file whose data is not on disk.
// - A rename keeps a file's permissions; a new file (a copy) takes its folder's
//   (SetNamedSecurityInfo, "Automatic Propagation of Inheritable ACEs"); where the folder
//   passes nothing on to files, a new file gets its creator's default, and a reset to the
//   folder's is refused (it would leave an empty list).
// - A deleted file that someone still has open keeps its name until the last open ends; an
//   open or a question of it meanwhile is refused with access denied ("delete pending").
// - Questions fail too: every call is a fault point, queries as much as changes, once or
//   for a while (fail_at, fail_count, refuse). A file server's client may answer questions
//   by name and listings from its caches for a while (stale_view()): a file that is there
//   reads as not there, an old listing is given. An open is not answered so: look_up()
//   asks the file system itself.
// - The installer's lock is an open on a file server: when the connection drops, the server
//   closes it (lose_lock_at) and another launcher may take it while its holder still runs.
// Any single operation can also be made to "crash" (throw SimulatedCrash and refuse
// everything after).
struct SimulatedCrash : std::runtime_error {
    SimulatedCrash() : std::runtime_error("simulated crash") {}
};

class FileSystem : public platform::FileSystem {
public:
    // Access and sharing, as CreateFile's: reading, writing, deleting (renaming).
    enum : unsigned { read = 1, write = 2, remove_access = 4 };
    struct Open {
        int id = 0;
        unsigned access = 0;
        unsigned share = 0;
        bool image = false;        // a running program or loaded DLL
        long long until_ms = -1;   // closed at this time of the model's clock; -1: when told
        bool ours = false;         // the installer's own, on the lock's connection
    };
    // A file or folder. Whatever names it bears, its data, opens and permissions are its own.
    struct Node {
        bool directory = false;
        std::string contents;
        std::uint32_t attributes = 0;
        bool on_disk = true;             // the data outlives a power cut
        std::wstring permissions;        // "inherits <folder>", or a text of the file's own
        bool permissions_fixed = false;  // not the user's to change (nor the data to write)
        bool passes_no_permissions = false;  // a folder that passes nothing on to files
        bool delete_pending = false;     // deleted, and gone once its last open ends
        std::vector<Open> opens;
    };

    FileSystem() = default;
    FileSystem(const FileSystem& other) { *this = other; }
    FileSystem& operator=(const FileSystem& other);  // a copy of its own: no file is shared

    void add_file(const std::wstring& path, const std::string& contents = "x",
                  std::uint32_t attributes = 0);
    void add_folder(const std::wstring& path);
    bool has(const std::wstring& path) const;
    const Node* node(const std::wstring& path) const;
    Node* node(const std::wstring& path);
    std::string contents(const std::wstring& path) const;
    std::vector<std::wstring> paths() const;  // every entry, as stored
    static std::wstring inherited_from(const std::wstring& folder);  // the permissions text
    // What a new file in `folder` gets: what the folder passes on, else its creator's default.
    std::wstring new_file_permissions(const std::wstring& folder) const;

    // Another program opens the file; the open ends at close() or, given a duration, when
    // the model's clock has turned that far. Returns its id, or 0 when the file's other
    // opens refuse it.
    int open(const std::wstring& path, unsigned access, unsigned share,
             long long milliseconds = -1, bool image = false);
    void close(int open_id);
    // A program or DLL running from the file in another session.
    int run_image(const std::wstring& path) {
        return open(path, read, read | remove_access, -1, true);
    }
    // A scanner's look at the file: it reads, lets others read and write, not delete.
    int scan(const std::wstring& path, long long milliseconds) {
        return open(path, read, read | write, milliseconds);
    }
    // The power fails: every open ends, and data that was never flushed reads as zeros.
    void power_cut();
    // From now, for `milliseconds` of the model's clock, this client answers questions by name
    // (attributes()) and listings as `seen` had them (its caches, from before another
    // computer's changes), but for what it changes itself.
    // Its "not found" cache answers opens too (look_up()), for the names that `seen` had been
    // told were not there.
    void stale_view(const FileSystem& seen, long long milliseconds);
    // Names (lower case) this client asked for and was told were not there.
    std::set<std::wstring> told_not_there;

    bool exists(const std::wstring& path) override;
    std::optional<std::uint32_t> attributes(const std::wstring& path) override;
    bool set_attributes(const std::wstring& path, std::uint32_t attributes) override;
    std::optional<std::uint64_t> file_size(const std::wstring& path) override;
    std::optional<std::vector<platform::DirEntry>> list(const std::wstring& folder) override;
    platform::LookUp look_up(const std::wstring& path) override;
    platform::LookUp look_up_by_making(const std::wstring& path) override;
    std::uint64_t unique_stamp() override { return ++stamps; }
    bool copy(const std::wstring& from, const std::wstring& to) override;
    bool remove(const std::wstring& path) override;
    bool rename_no_replace(const std::wstring& from, const std::wstring& to) override;
    bool rename_replacing(const std::wstring& from, const std::wstring& to) override;
    bool link_aside_unused(const std::wstring& target, const std::wstring& aside) override;
    bool same_contents(const std::wstring& a, const std::wstring& b) override;
    std::unique_ptr<platform::HeldFile> copy_held(const std::wstring& from,
                                                  const std::wstring& to) override;
    std::unique_ptr<platform::HeldFile> hold_to_move(const std::wstring& path) override;
    std::optional<std::uint64_t> volume_serial(const std::wstring& path) override;
    void wait_for_retry(std::chrono::milliseconds pause) override;
    std::optional<std::string> read_file(const std::wstring& path) override;
    bool write_file(const std::wstring& path, const std::string& contents) override;
    bool create_directory(const std::wstring& path) override;
    bool remove_directory(const std::wstring& path) override;
    void create_directories(const std::wstring& path) override;
    // Logged as "lock <path>" and, when it ends, "unlock <path>". Not an operation that
    // fails or crashes: lock_busy and lock_error say how it goes, and a lock held answers busy.
    platform::LockAttempt try_lock(const std::wstring& path) override;
    std::wstring current_directory() override { return cwd; }
    bool set_current_directory(const std::wstring& path) override;
    std::wstring short_path(const std::wstring& path) override;
    std::wstring long_path(const std::wstring& path) override;
    std::uint32_t last_error() override { return last_error_; }

    std::wstring cwd = L"C:\\Program Files\\Ostrel Korvel";
    std::map<std::wstring, std::wstring> short_names;  // lower(long) -> short
    std::vector<std::wstring> unenterable;             // folders that exist but refuse entry
    std::vector<std::wstring> log;                     // "<op> <path>" of every operation
    // Folders on a file server: each call that reaches below one of them from the window's
    // thread is recorded as "<op> <path>" in server_calls; a folder test's worker sets
    // on_worker while it reads.
    std::vector<std::wstring> servers;
    std::vector<std::wstring> server_calls;
    bool on_worker = false;

    // Fault injection over the operations that change or read the disk, counted from 0:
    // operations fail_at to fail_at + fail_count - 1 fail with fail_error, and any for which
    // refuse gives an error (its op name, as logged, and path).
    int operations = 0;
    int fail_at = -1;
    int fail_count = 1;
    std::uint32_t fail_error = 1117;  // the failing operation's error: ERROR_IO_DEVICE
    std::function<std::uint32_t(int operation, const std::wstring& op, const std::wstring& path)>
        refuse;
    int crash_at = -1;
    bool crashed = false;
    // Runs as each counted operation begins, with its number and the file it names first
    // (a scanner that opens files at any step).
    std::function<void(int operation, const std::wstring& path)> on_operation;
    // A file whose copy or write runs out of space after this many bytes (-1: never).
    long long space_left = -1;

    // The installer's lock: this many tries find it held by another launcher, and then
    // on_lock_busy runs (the other launcher at work); a lock_error refuses it outright.
    int lock_busy = 0;
    std::function<void()> on_lock_busy;
    std::uint32_t lock_error = 0;
    bool locked = false;  // held now
    // The lock's connection drops as this operation begins: the lock is free for others, and
    // its holder's next check finds it gone; on_lock_lost (another launcher at work) runs at
    // that check or as the holder's next call begins, whichever comes first.
    int lose_lock_at = -1;
    int lock_generation = 0;
    std::function<void()> on_lock_lost;
    std::uint64_t stamps = 0x5000;
    bool one_volume = true;  // every folder on one volume; else each on a volume of its own
    bool volume_serials_unknown = false;  // volume_serial() gives 0, as some servers do
    // Setting a moved file's permissions fails (a file system that cannot keep them).
    bool folder_permissions_refused = false;
    long long now_ms = 0;  // the model's clock: wait_for_retry() turns it
    long long waited_ms = 0;

protected:
    // False, with the system's error for the operation that fails.
    bool fail(std::uint32_t error);

private:
    bool step(const char* op, const std::wstring& path, const std::wstring& shown = {});
    void reach(const wchar_t* op, const std::wstring& path);
    bool may_open(const Node& node, unsigned access, unsigned share) const;
    std::uint64_t volume_of(const std::wstring& folder) const;  // a rename stays on one
    // Gives `node` (known by `from`) the name `to`, replacing a file there when `replace`:
    // the rules of a rename by name or by handle, after its sharing has been checked.
    bool rename_node(const std::shared_ptr<Node>& node, const std::wstring& from,
                     const std::wstring& to, bool replace);
    void expire_opens();
    void reap();                              // deletes pending whose last open has ended
    void touch(const std::wstring& path);    // this client changed it: its caches know
    bool stale(const std::wstring& path) const;
    struct Stale {
        long long until_ms = -1;
        std::map<std::wstring, std::uint32_t> names;  // lower(path) -> attributes, as seen
        std::map<std::wstring, std::wstring> spelled;
        std::vector<std::wstring> fresh;               // lower paths changed since
        std::set<std::wstring> not_found;              // the "not found" cache
    };
    Stale stale_;
    std::map<std::wstring, std::shared_ptr<Node>> nodes_;  // key: lower(path)
    std::map<std::wstring, std::wstring> spelled_;
    std::uint32_t last_error_ = 0;
    int next_open_ = 1;

    friend class ModelHeldFile;
    friend class ModelLock;
};

class System : public platform::System {
public:
    struct Exit {
        int code;
    };
    std::wstring windows_directory() override { return windows; }
    std::wstring app_data_folder() override { return app_data; }
    std::wstring command_line() override { return command; }
    int local_year() override { return year; }
    std::uint64_t steady_ms() override { return steady; }
    [[noreturn]] void exit_process(int code) override { throw Exit{code}; }

    std::wstring windows = L"C:\\windows";
    std::wstring app_data = L"C:\\users\\u\\AppData\\Roaming";
    std::wstring command = L"\"C:\\Program Files\\Ostrel Korvel\\Korvel.exe\"";
    int year = 2026;
    std::uint64_t steady = 0;
};

// A started program's process: it runs until a test sets `ended`.
class StartedProcess : public platform::StartedProcess {
public:
    std::optional<platform::ProcessEnd> end() override {
        ++looks;
        return ended;
    }
    std::optional<platform::ProcessEnd> ended;
    int looks = 0;
};

class ProcessStarter : public platform::ProcessStarter {
public:
    platform::StartResult start(const std::wstring& exe, const std::wstring& args) override {
        starts.push_back({exe, args});
        return result;
    }
    std::wstring describe_error(std::uint32_t error) override {
        return L"error " + std::to_wstring(error);
    }
    struct Start {
        std::wstring exe, args;
    };
    std::vector<Start> starts;
    // Every start gives this process, as the system's process start does.
    std::shared_ptr<StartedProcess> process = std::make_shared<StartedProcess>();
    platform::StartResult result{true, 0, false, 0, {}, false, process};
};

class MutexProbe : public platform::MutexProbe {
public:
    platform::ProbeResult probe(const std::wstring& name) override {
        names.push_back(name);
        if (answers.empty()) return fallback;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<platform::ProbeResult> answers;
    platform::ProbeResult fallback = platform::ProbeResult::missing;
    std::vector<std::wstring> names;
};

class Dialogs : public platform::Dialogs {
public:
    int show(const platform::Message& message) override;
    platform::FolderChoice choose_folder(const std::wstring& title,
                                         const std::wstring& start) override;

    std::vector<platform::Message> shown;
    std::deque<int> answers;  // pressed positions; 1 when none is scripted
    struct Choice {
        std::wstring title, start;
    };
    std::vector<Choice> choices;
    std::deque<platform::FolderChoice> folders;       // nullopt = cancelled
    std::function<void()> on_show;                    // runs while a message is up
    std::function<void()> on_choose;                  // runs while the chooser is up
};

// Folder tests answered from a FileSystem at once, unless `answer` says otherwise for a
// path (a slow or dead server, the user closing the window meanwhile). Every test is
// logged as "enter <path>", "exists <path>" or "forms <path>", with the bound it was given.
// What they read of the FileSystem counts as the worker's, not the window thread's.
class FolderTests : public platform::FolderTests {
public:
    explicit FolderTests(FileSystem& files) : files_(files) {}
    platform::FolderAnswer can_enter(const std::wstring& folder,
                                     std::chrono::milliseconds bound) override;
    platform::FolderAnswer exists(const std::wstring& path,
                                  std::chrono::milliseconds bound) override;
    platform::FolderAnswer forms(const std::wstring& folder, std::chrono::milliseconds bound,
                                 platform::FolderForms& forms) override;

    std::function<std::optional<platform::FolderAnswer>(const std::wstring& path)> answer;
    std::vector<std::wstring> log;
    std::vector<std::chrono::milliseconds> bounds;

private:
    platform::FolderAnswer decide(const std::wstring& what, const std::wstring& path,
                                  std::chrono::milliseconds bound, bool disk_says);
    FileSystem& files_;
};

// The window engine: events come from the queue (posted and scripted), then from
// `source` (e.g. endless timer events); every call is logged.
class Window : public platform::Window {
public:
    void open() override;
    int next_event() override;
    void post_event(int event) override;
    bool is_open() const override { return open_; }
    void close() override;
    std::uint32_t open_error() const override { return open_ ? 0 : refuse_open; }
    void bind_text(int control, const std::wstring* variable) override { texts[control] = variable; }
    void bind_number(int control, const double* variable) override { numbers[control] = variable; }
    void set_text(int control, const std::wstring& text) override;
    void show(int control) override;
    void redisplay(int control) override;
    void select(int control) override;
    void show_busy_cursor() override;
    void restore_cursor() override;
    void move_onto_visible_desktop() override { log.push_back(L"place"); }
    ui::FontAttributes window_font() const override { return font; }
    std::vector<ui::ControlFont> control_fonts() const override { return fonts; }
    // Logged as "refont"; the fonts given are kept.
    void refont(const ui::FontAttributes& window_font,
                const std::vector<ui::ControlFont>& controls) override;

    std::uint32_t refuse_open = 0;  // open() fails with this system error
    std::deque<int> queue;
    std::function<int()> source = [] { return platform::event::timer; };
    std::vector<std::wstring> log;
    std::map<int, const std::wstring*> texts;
    std::map<int, const double*> numbers;
    std::map<int, std::wstring> control_text;
    std::map<int, bool> visible;
    std::vector<double> shown_progress;  // each redisplay of the progress bar
    bool busy = false;
    int events_delivered = 0;
    int event_limit = 100000;  // a runaway loop fails the test instead of hanging
    // Fonts as the splash description gives them, until a refont.
    ui::FontAttributes font = description_window_font();
    std::vector<ui::ControlFont> fonts = description_control_fonts();
    int refonts = 0;

    static ui::FontAttributes description_window_font();
    static std::vector<ui::ControlFont> description_control_fonts();

private:
    bool open_ = false;
};

// The support log as lines in memory; open_in() records where it was put.
class Log : public platform::Log {
public:
    void open_in(const std::wstring& settings_folder) override { folder = settings_folder; }
    using platform::Log::write;
    void write(const std::wstring& text) override { lines.push_back(text); }
    std::uint64_t elapsed_ms() override { return elapsed; }

    // Whether some line holds `text`.
    bool has(const std::wstring& text) const;
    std::wstring all() const;  // every line, each ended by "\n"

    std::vector<std::wstring> lines;
    std::wstring folder;
    std::uint64_t elapsed = 1234;
};

// Runs each job at once on the calling thread. `close_during` plays a user who closes the
// window while the job runs: the job sees it from its start, and the run reports it.
class BackgroundWork : public platform::BackgroundWork {
public:
    bool run(const Job& job) override {
        ++runs;
        std::atomic<bool> closed{close_during};
        job(closed);
        return close_during;
    }
    // Work run behind runs at once too, unless held back: then finish() runs it.
    void run_behind(std::function<void()> rest) override {
        ++runs_behind;
        if (hold_back)
            held_back = std::move(rest);
        else
            rest();
    }
    void finish() override {
        if (held_back) std::exchange(held_back, nullptr)();
    }
    bool close_during = false;
    int runs = 0;
    int runs_behind = 0;
    bool hold_back = false;
    std::function<void()> held_back;
};

// A whole platform of fakes.
struct World {
    Profile profile;
    FileSystem files;
    System system;
    ProcessStarter processes;
    MutexProbe mutexes;
    Dialogs dialogs;
    Window window;
    FolderTests folder_tests{files};
    Log log;
    BackgroundWork background;
    Platform platform{profile, files,  system,       processes, mutexes,
                      dialogs, window, folder_tests, log,       background};
};

// The folders of an installed site: the user's application-data folder and the program
// folder C:\Program Files\Ostrel Korvel, whose short name is C:\PROGRA~1\OSTREL~1.
void add_installed_site(World& w);

}  // namespace korvel::fake
