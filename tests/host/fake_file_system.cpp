// The fake file system: full paths, case-insensitive, with failures and crashes on demand.
#include <algorithm>

#include "tests/host/fakes.h"

namespace korvel::fake {

namespace {

std::wstring parent_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    if (slash == 2 && path.size() > 1 && path[1] == L':') return path.substr(0, 3);  // "c:\"
    return path.substr(0, slash);
}

std::wstring name_of(const std::wstring& path) {
    const auto slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Notes a call that goes to one of the listed servers from outside the worker, at most once per
// call. The match must end at a folder boundary: the server "\\srv\data" covers "\\srv\data\x" but
// not "\\srv\database", while "N:\" ends in a backslash and so covers whatever follows it.
void FileSystem::reach(const wchar_t* op, const std::wstring& path) {
    if (on_worker) return;
    const std::wstring p = lower(path);
    for (const auto& server : servers) {
        const std::wstring s = lower(server);
        if (p.compare(0, s.size(), s) == 0 && (p.size() == s.size() || s.back() == L'\\' || p[s.size()] == L'\\')) {
            server_calls.push_back(std::wstring(op) + L" " + path);
            return;
        }
    }
}

namespace {

constexpr std::uint32_t kNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
// Two codes say that a name is taken: copy_held fails with this one; making, linking and renaming
// fail with kAlreadyExists.
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kDiskFull = 112;
constexpr std::uint32_t kNotSupported = 50;
constexpr std::uint32_t kAlreadyExists = 183;
constexpr std::uint32_t kDirNotEmpty = 145;
constexpr std::uint32_t kDenied = platform::error::access_denied;

// A null node is not pending, so callers may ask about a target that does not exist.
bool pending(const FileSystem::Node* n) { return n && n->delete_pending; }

}  // namespace

// Copies member by member, so a member added to the class must be added here too, or an assignment
// leaves its old value in place. The nodes have to be new objects; shared ones would let a write
// in one file system show up in the other.
FileSystem& FileSystem::operator=(const FileSystem& other) {
    // Without this, clearing nodes_ below would empty the very map that is about to be copied.
    if (this == &other) return *this;
    // Every member but the files as they are; the files anew, each name of one file still
    // naming one file.
    cwd = other.cwd;
    short_names = other.short_names;
    unenterable = other.unenterable;
    log = other.log;
    servers = other.servers;
    server_calls = other.server_calls;
    on_worker = other.on_worker;
    operations = other.operations;
    fail_at = other.fail_at;
    fail_count = other.fail_count;
    refuse = other.refuse;
    lose_lock_at = other.lose_lock_at;
    lock_generation = other.lock_generation;
    on_lock_lost = other.on_lock_lost;
    stamps = other.stamps;
    stale_ = other.stale_;
    told_not_there = other.told_not_there;
    fail_error = other.fail_error;
    crash_at = other.crash_at;
    crashed = other.crashed;
    on_operation = other.on_operation;
    space_left = other.space_left;
    lock_busy = other.lock_busy;
    on_lock_busy = other.on_lock_busy;
    lock_error = other.lock_error;
    locked = other.locked;
    one_volume = other.one_volume;
    volume_serials_unknown = other.volume_serials_unknown;
    folder_permissions_refused = other.folder_permissions_refused;
    now_ms = other.now_ms;
    waited_ms = other.waited_ms;
    spelled_ = other.spelled_;
    last_error_ = other.last_error_;
    next_open_ = other.next_open_;
    // Leads from each source node to its copy. If two names point to one node, the second finds
    // the copy made for the first, so they are still two names of one file afterwards.
    std::map<const Node*, std::shared_ptr<Node>> copies;
    nodes_.clear();
    for (const auto& [key, n] : other.nodes_) {
        auto& copied = copies[n.get()];
        if (!copied) copied = std::make_shared<Node>(*n);
        nodes_[key] = copied;
    }
    return *this;
}

// Returns false so that a bool operation can end with "return fail(error)"; those with other
// results write "return fail(error), std::nullopt" or the like.
bool FileSystem::fail(std::uint32_t error) {
    last_error_ = error;
    return false;
}

// The gate for the numbered operations. Each takes the next index, and tests choose where to fail,
// crash or lose the lock by that index. On false last_error_ is set and the caller must return
// with the files unchanged. exists, try_lock, create_directories, set_current_directory and the
// short and long path calls do not come through here and so do not shift the numbering.
bool FileSystem::step(const char* op, const std::wstring& path, const std::wstring& shown) {
    const std::wstring name(op, op + std::char_traits<char>::length(op));
    reach(name.c_str(), path);
    // After a crash the process is dead: later operations throw as well, without being counted or
    // logged, so that clean-up code cannot alter the files the crash left.
    if (crashed) throw SimulatedCrash();
    const int index = operations++;
    // Another launcher takes a lost lock and works before this call goes on, whether or not
    // the holder has checked its lock.
    if (lose_lock_at >= 0 && index > lose_lock_at && !locked && on_lock_lost)
        std::exchange(on_lock_lost, nullptr)();
    // Runs before the operation is logged, can fail or looks at the files, so what a test changes
    // here is already seen by this operation. An operation made inside the hook takes the next
    // index and calls the hook again.
    if (on_operation) on_operation(index, path);
    log.push_back(name + L" " + (shown.empty() ? path : shown));
    // The crash falls after the log entry but before the operation has changed anything.
    if (index == crash_at) {
        crashed = true;
        throw SimulatedCrash();
    }
    // With lose_lock_at at 5, operation 5 drops the lock and on_lock_lost runs ahead of operation
    // 6, unless still_held() has run it before. An operation of a held file that has index 5
    // passes this gate and then fails in alive().
    if (index == lose_lock_at && locked) {
        // The connection dropped: the server closes the lock and every other open of ours.
        ++lock_generation;
        locked = false;
        for (auto& [key, n] : nodes_)
            n->opens.erase(std::remove_if(n->opens.begin(), n->opens.end(),
                                          [](const Open& o) { return o.ours; }),
                           n->opens.end());
        // The opens just dropped may have been the last on a file marked for deletion.
        reap();
    }
    // A window of indexes: fail_at 3 with fail_count 2 fails operations 3 and 4. A negative
    // fail_at turns it off. refuse is asked only outside the window, and its answer 0 lets the
    // operation go on.
    if (fail_at >= 0 && index >= fail_at && index < fail_at + fail_count) return fail(fail_error);
    if (refuse)
        if (const std::uint32_t error = refuse(index, name, path)) return fail(error);
    return true;
}

// Carries out deletions that were waiting for the last open to end. The mark sits on the node, so
// all names of that file go together. Whoever takes opens away must call this afterwards, or a
// deleted name stays behind.
void FileSystem::reap() {
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = it->second->delete_pending && it->second->opens.empty() ? nodes_.erase(it)
                                                                      : std::next(it);
}

// Called when this client changes a name: it then knows the present state of that name and its
// folder, however old the rest of its cached view is. With no view set, until_ms is negative and
// there is nothing to note.
void FileSystem::touch(const std::wstring& path) {
    if (stale_.until_ms < 0) return;
    stale_.fresh.push_back(lower(path));
    stale_.fresh.push_back(lower(parent_of(path)));
}

// True while the cached view still answers for a path: the view is set, its time has not run out,
// and the path was not touched since. A view of 500 ms taken at now_ms 1000 holds at 1499 and no
// longer at 1500.
bool FileSystem::stale(const std::wstring& path) const {
    if (stale_.until_ms < 0 || now_ms >= stale_.until_ms) return false;
    const std::wstring key = lower(path);
    for (const auto& fresh : stale_.fresh)
        if (fresh == key) return false;
    return true;
}

// Lets this client answer for a while as if it had cached the state in seen: files made since are
// hidden from attributes() and list(), and deleted ones still appear. File contents are not part
// of the view. Starting from an empty Stale also drops the fresh marks of an earlier view.
void FileSystem::stale_view(const FileSystem& seen, long long milliseconds) {
    stale_ = Stale{};
    stale_.until_ms = now_ms + milliseconds;
    stale_.not_found = seen.told_not_there;
    for (const auto& [key, n] : seen.nodes_) {
        stale_.names[key] = n->attributes;
        const auto spelled = seen.spelled_.find(key);
        stale_.spelled[key] = spelled != seen.spelled_.end() ? spelled->second : key;
    }
}

// Ends the opens whose time has come. A negative until_ms marks one that lasts until it is closed.
void FileSystem::expire_opens() {
    for (auto& [key, n] : nodes_) {
        auto& opens = n->opens;
        opens.erase(std::remove_if(opens.begin(), opens.end(),
                                   [&](const Open& o) { return o.until_ms >= 0 && o.until_ms <= now_ms; }),
                    opens.end());
    }
    reap();
}

// An open must suit every other open of the file: what it asks for, they share, and what
// they have, it shares.
bool FileSystem::may_open(const Node& n, unsigned access, unsigned share) const {
    // The first half finds access that an existing open does not share, the second finds access it
    // has that the newcomer does not share. A copy reads its source and shares reading and
    // removal, so an open with write access blocks it even if that open shares everything.
    for (const Open& o : n.opens)
        if ((access & ~o.share) != 0 || (o.access & ~share) != 0) return false;
    return true;
}

// Permissions are modelled as a text naming the folder they came from, in lower case so that two
// spellings compare equal. A rename leaves the text alone, so a moved file still names its old
// folder until take_folder_permissions() is called.
std::wstring FileSystem::inherited_from(const std::wstring& folder) {
    return L"inherits " + lower(folder);
}

// A folder that is not in the model counts as one that passes its permissions on.
std::wstring FileSystem::new_file_permissions(const std::wstring& folder) const {
    const Node* n = node(folder);
    return n && n->passes_no_permissions ? L"creator's default" : inherited_from(folder);
}

// Puts a file in place without a step, so setting up a test uses no operation index. A name that
// exists gets a new node: its other names and its opens stay with the old one. To write into an
// existing file, change its node instead, as write_file does.
void FileSystem::add_file(const std::wstring& path, const std::string& contents,
                          std::uint32_t attributes) {
    auto n = std::make_shared<Node>();
    n->contents = contents;
    n->attributes = attributes;
    n->permissions = new_file_permissions(parent_of(path));
    nodes_[lower(path)] = n;
    spelled_[lower(path)] = path;
}

// The parent is neither made nor checked, so a test has to add each level that later operations
// will look for.
void FileSystem::add_folder(const std::wstring& path) {
    auto n = std::make_shared<Node>();
    n->directory = true;
    n->attributes = platform::attr::directory;
    n->permissions = inherited_from(parent_of(path));
    nodes_[lower(path)] = n;
    spelled_[lower(path)] = path;
}

bool FileSystem::has(const std::wstring& path) const { return nodes_.count(lower(path)) != 0; }

// Finds names in any case, and also those waiting for deletion, so callers must ask pending()
// themselves. Null means the name is not there.
const FileSystem::Node* FileSystem::node(const std::wstring& path) const {
    const auto it = nodes_.find(lower(path));
    return it == nodes_.end() ? nullptr : it->second.get();
}

FileSystem::Node* FileSystem::node(const std::wstring& path) {
    const auto it = nodes_.find(lower(path));
    return it == nodes_.end() ? nullptr : it->second.get();
}

// The marker text keeps a missing file apart from an empty one in a comparison.
std::string FileSystem::contents(const std::wstring& path) const {
    const Node* n = node(path);
    return n ? n->contents : std::string("<missing>");
}

// Entries of spelled_ outlive their files, since removing or renaming leaves them behind; nodes_
// decides which names still exist.
std::vector<std::wstring> FileSystem::paths() const {
    std::vector<std::wstring> out;
    for (const auto& [key, spelled] : spelled_)
        if (nodes_.count(key)) out.push_back(spelled);
    return out;
}

// Returns the id that close() takes, or 0 when refused. A negative time keeps the open until it is
// closed; otherwise it ends once the model's clock gets there: 300 ms from now_ms 200 ends at 500.
int FileSystem::open(const std::wstring& path, unsigned access, unsigned share,
                     long long milliseconds, bool image) {
    Node* n = node(path);
    if (!n || n->delete_pending || !may_open(*n, access, share)) return 0;  // refused, as the system would
    const int id = next_open_++;
    n->opens.push_back({id, access, share, image, milliseconds < 0 ? -1 : now_ms + milliseconds});
    return id;
}

// Looks through all files because the caller has only the id; an unknown id changes nothing.
void FileSystem::close(int open_id) {
    for (auto& [key, n] : nodes_) {
        auto& opens = n->opens;
        opens.erase(std::remove_if(opens.begin(), opens.end(),
                                   [&](const Open& o) { return o.id == open_id; }),
                    opens.end());
    }
    reap();
}

// A file whose bytes had not been flushed keeps its length but reads as zeros: "abc" becomes three
// zero bytes. Raising the generation tells ModelLock objects that are still alive that their hold
// is over.
void FileSystem::power_cut() {
    for (auto& [key, n] : nodes_) {
        n->opens.clear();
        n->delete_pending = false;  // the delete was to happen at the last close
        if (!n->directory && !n->on_disk) n->contents.assign(n->contents.size(), '\0');
        n->on_disk = true;
    }
    locked = false;
    ++lock_generation;
}

// A file held by the installer: an open of the file itself, which follows it through its
// renames and ends with the object.
class ModelHeldFile final : public platform::HeldFile {
public:
    // Sharing the node keeps the file alive for this handle even after its name is gone. The file
    // system is held by reference and must outlive the handle.
    ModelHeldFile(FileSystem& files, std::shared_ptr<FileSystem::Node> node, std::wstring path,
                  int open_id)
        : files_(files), node_(std::move(node)), path_(std::move(path)), open_id_(open_id) {}
    // The open may already be gone, after a lost connection or a power cut; then nothing is erased
    // here.
    ~ModelHeldFile() override {
        auto& opens = node_->opens;
        opens.erase(std::remove_if(opens.begin(), opens.end(),
                                   [&](const FileSystem::Open& o) { return o.id == open_id_; }),
                    opens.end());
        files_.reap();
    }

    // The handle's own name goes, at once or (others have it open, sharing its deletion)
    // once the last of them ends; a running image is not deleted.
    bool remove_if_same_as(const std::wstring& copy) override {
        // The step comes first, so a call on a closed handle still takes an index and a log entry
        // before alive() reports the loss.
        if (!files_.step("delete_held", path_) || !alive()) return false;
        // If the bytes differ from the copy, or the copy is missing, the file stays and the answer
        // is still true. True therefore does not prove that the name is gone.
        if (node_->contents != files_.contents(copy)) return true;  // a newer file
        for (const FileSystem::Open& o : node_->opens)
            if (o.image) return files_.fail(platform::error::access_denied);
        files_.touch(path_);
        // By now the path may belong to another file, which must not be deleted through this
        // handle.
        const auto it = files_.nodes_.find(lower(path_));
        if (it == files_.nodes_.end() || it->second != node_) return true;
        // Our own open is one of these, so more than one means that somebody else has the file
        // open too.
        if (node_->opens.size() > 1) {
            node_->delete_pending = true;
        } else {
            files_.nodes_.erase(it);
        }
        return true;
    }

    bool rename_no_replace(const std::wstring& to) override { return rename_to(to, false); }
    bool rename_replacing(const std::wstring& to) override { return rename_to(to, true); }

    bool flush_to_disk() override {
        if (!files_.step("flush", path_) || !alive()) return false;
        node_->on_disk = true;
        return true;
    }

    // Takes the permissions of the folder the file is in now: called after a rename, that is the
    // new folder.
    bool take_folder_permissions() override {
        if (!files_.step("permissions", path_) || !alive()) return false;
        if (node_->permissions_fixed || files_.folder_permissions_refused)
            return files_.fail(platform::error::access_denied);
        const FileSystem::Node* folder = files_.node(parent_of(path_));
        if (folder && folder->passes_no_permissions)
            return files_.fail(platform::error::no_inheritance);
        node_->permissions = FileSystem::inherited_from(parent_of(path_));
        return true;
    }

private:
    // A handle the server closed (the connection dropped) answers an error.
    bool alive() {
        for (const FileSystem::Open& o : node_->opens)
            if (o.id == open_id_) return true;
        return files_.fail(platform::error::lock_lost);
    }

    // Others' opens share deletion, or this hold could not have been taken.
    bool rename_to(const std::wstring& to, bool replace) {
        // path_ changes only after success, so after a failed rename the handle still works on the
        // old name.
        if (!files_.step(replace ? "rename_replacing" : "rename", path_, path_ + L" -> " + to) ||
            !alive() || !files_.rename_node(node_, path_, to, replace))
            return false;
        files_.touch(path_);
        files_.touch(to);
        path_ = to;
        return true;
    }

    FileSystem& files_;
    std::shared_ptr<FileSystem::Node> node_;
    std::wstring path_;
    int open_id_;
};

// The lock's open: it ends with the object, unless the server has closed it already.
class ModelLock final : public platform::FileLock {
public:
    ModelLock(FileSystem& files, std::wstring path)
        : files_(files), path_(std::move(path)), generation_(files.lock_generation) {}
    // Releases the lock only if it is still the same hold. After a loss the number differs, and
    // clearing locked could end the hold another launcher has taken since.
    ~ModelLock() override {
        if (files_.lock_generation == generation_) files_.locked = false;
        files_.log.push_back(L"unlock " + path_);
    }
    // The hook is swapped for null before it runs, so it fires once, either here or in step(),
    // whichever comes first.
    bool still_held() override {
        if (files_.lock_generation == generation_) return true;
        if (files_.on_lock_lost) std::exchange(files_.on_lock_lost, nullptr)();
        return false;
    }

private:
    FileSystem& files_;
    std::wstring path_;
    int generation_;
};

// Forced answers come before the real state: with lock_busy at 2, two attempts report busy and the
// third goes on to lock_error and then to locked.
platform::LockAttempt FileSystem::try_lock(const std::wstring& path) {
    platform::LockAttempt attempt;
    if (lock_busy > 0) {
        --lock_busy;
        if (on_lock_busy) on_lock_busy();
        attempt.busy = true;
        return attempt;
    }
    if (lock_error != 0) {
        attempt.error = lock_error;
        return attempt;
    }
    if (locked) {
        attempt.busy = true;  // another launcher holds it
        return attempt;
    }
    locked = true;
    touch(path);  // made for the hold: this client's cached listing of its folder is dropped
    log.push_back(L"lock " + path);
    attempt.lock = std::make_unique<ModelLock>(*this, path);
    return attempt;
}

// Ignores the stale view and sets no error. A name marked offline counts as missing, one waiting
// for deletion as present.
bool FileSystem::exists(const std::wstring& path) {
    reach(L"exists", path);
    log.push_back(L"exists " + path);
    const Node* n = node(path);
    return n && !(n->attributes & platform::attr::offline);
}

std::optional<std::uint32_t> FileSystem::attributes(const std::wstring& path) {
    if (!step("attributes", path)) return std::nullopt;
    // The cached view answers before the real files: a file made since counts as not found, and a
    // deleted one still gives its old attributes.
    if (stale(path)) {
        const auto seen = stale_.names.find(lower(path));
        if (seen == stale_.names.end()) return fail(kNotFound), std::nullopt;
        return seen->second;
    }
    const Node* n = node(path);
    // Remembers what this client was told is missing; stale_view() can later hand that on as a
    // cached "not there".
    if (!n) return told_not_there.insert(lower(path)), fail(kNotFound), std::nullopt;
    if (pending(n)) return fail(kDenied), std::nullopt;
    return n->attributes;
}

platform::LookUp FileSystem::look_up(const std::wstring& path) {
    platform::LookUp answer;
    // Turns an error into one of two answers: proof that the name is missing, or no answer, which
    // must not be taken as proof.
    const auto refused = [&](std::uint32_t error) {
        (void)fail(error);
        answer.error = error;
        answer.answer = platform::not_there(error) ? platform::LookUp::Answer::not_there
                                                   : platform::LookUp::Answer::no_answer;
        return answer;
    };
    if (!step("look_up", path)) return refused(last_error_);
    // Only a cached "not there" counts here, unlike in attributes(). A path this client never
    // asked about is looked up in the real files even while the view is stale.
    if (stale(path) && stale_.not_found.count(lower(path))) return refused(kNotFound);
    const Node* n = node(path);
    if (!n) {
        told_not_there.insert(lower(path));
        const Node* parent = node(parent_of(path));
        // The code tells a missing file in an existing folder from a folder that is missing
        // itself.
        return refused(parent && parent->directory ? kNotFound : kPathNotFound);
    }
    if (pending(n)) return refused(kDenied);
    answer.answer = platform::LookUp::Answer::there;
    answer.attributes = n->attributes;
    return answer;
}

// A create reaches the file system: no cache answers it. The name made goes at once, and this
// client's caches know of it.
platform::LookUp FileSystem::look_up_by_making(const std::wstring& path) {
    platform::LookUp answer;
    if (!step("make", path)) {
        answer.error = last_error_;
        return answer;
    }
    const Node* parent = node(parent_of(path));
    if (const Node* n = node(path)) {
        if (pending(n)) {
            answer.error = kDenied;
            return fail(kDenied), answer;
        }
        // The failed create is the proof: the name is taken, so the answer is "there" although an
        // error is set.
        answer.answer = platform::LookUp::Answer::there;
        answer.error = kAlreadyExists;
        return fail(kAlreadyExists), answer;
    }
    if (!parent || !parent->directory) {
        answer.error = kPathNotFound;
        answer.answer = platform::LookUp::Answer::not_there;
        return fail(kPathNotFound), answer;
    }
    touch(path);
    told_not_there.erase(lower(path));
    answer.answer = platform::LookUp::Answer::not_there;
    return answer;
}

bool FileSystem::set_attributes(const std::wstring& path, std::uint32_t attributes) {
    if (!step("set_attributes", path)) return false;
    Node* n = node(path);
    if (!n) return fail(kNotFound);
    if (pending(n)) return fail(kDenied);
    touch(path);
    // The directory bit follows the node, not the caller: passing 0 leaves a folder a folder, and
    // passing the bit cannot turn a file into one.
    n->attributes = (attributes & ~platform::attr::directory) |
                    (n->directory ? platform::attr::directory : 0u);
    return true;
}

std::optional<std::uint64_t> FileSystem::file_size(const std::wstring& path) {
    if (!step("file_size", path)) return std::nullopt;
    const Node* n = node(path);
    if (!n || n->directory) return fail(kNotFound), std::nullopt;
    if (pending(n)) return fail(kDenied), std::nullopt;
    return n->contents.size();
}

std::optional<std::vector<platform::DirEntry>> FileSystem::list(const std::wstring& folder) {
    std::vector<platform::DirEntry> out;
    if (!step("list", folder)) return std::nullopt;
    const std::wstring key = lower(folder);
    if (stale(folder)) {
        // Names and attributes come from the view, but sizes from the files as they are now; a
        // file deleted since is listed with size 0.
        for (const auto& [path, attributes] : stale_.names) {
            if (parent_of(path) != key) continue;
            const std::wstring name = name_of(stale_.spelled[path]);
            const Node* now = node(path);
            out.push_back({name, name, attributes, now ? now->contents.size() : 0});
        }
        return out;
    }
    // Names waiting for deletion are listed too, although reading such a file fails with kDenied.
    for (const auto& [path, n] : nodes_) {
        if (parent_of(path) != key) continue;
        const std::wstring name = name_of(spelled_[path]);
        out.push_back({name, name, n->attributes, n->contents.size()});
    }
    return out;
}

bool FileSystem::copy(const std::wstring& from, const std::wstring& to) {
    if (!step("copy", from, from + L" -> " + to)) return false;
    const Node* source = node(from);
    const Node* parent = node(parent_of(to));
    Node* target = node(to);
    if (!source || source->directory) return fail(kNotFound);
    if (!parent || !parent->directory) return fail(kPathNotFound);
    if (pending(source) || pending(target)) return fail(kDenied);
    if (!may_open(*source, read, read | remove_access)) return fail(platform::error::sharing_violation);
    // A hidden target refuses to be overwritten just as a read-only one does; write_file minds
    // only the read-only mark.
    if (target && (target->directory ||
                   (target->attributes & (platform::attr::read_only | platform::attr::hidden))))
        return fail(platform::error::access_denied);
    // The target is opened for writing, sharing nothing.
    if (target && !may_open(*target, write, 0)) return fail(platform::error::sharing_violation);
    const std::string data = source->contents;
    const std::uint32_t attributes = source->attributes;
    // Negative space means no limit. With 10 bytes left and a source of 25, the target gets the
    // first 10 bytes, unflushed, and space_left becomes 0.
    if (space_left >= 0 && static_cast<long long>(data.size()) > space_left) {
        add_file(to, data.substr(0, static_cast<std::size_t>(space_left)));
        node(to)->on_disk = false;
        space_left = 0;
        return fail(kDiskFull);  // the disk filled up: a truncated target stays behind
    }
    if (space_left >= 0) space_left -= static_cast<long long>(data.size());
    touch(to);
    if (target) {
        // Written into the file that is there: its other names see the new bytes too.
        target->contents = data;
        target->attributes = attributes;
        target->on_disk = false;
        return true;
    }
    add_file(to, data, attributes);
    node(to)->on_disk = false;  // as the system's copy: not flushed
    return true;
}

bool FileSystem::remove(const std::wstring& path) {
    if (!step("remove", path)) return false;
    const auto it = nodes_.find(lower(path));
    if (it == nodes_.end()) return fail(kNotFound);
    Node& n = *it->second;
    if (n.directory || (n.attributes & platform::attr::read_only) || n.delete_pending)
        return fail(platform::error::access_denied);
    for (const Open& o : n.opens)
        if (o.image) return fail(platform::error::access_denied);  // a running image stays
    // The request shares everything, so only an open that does not share removal can refuse it; a
    // reader that does share it cannot.
    if (!may_open(n, remove_access, read | write | remove_access))
        return fail(platform::error::sharing_violation);
    touch(path);
    // The remaining opens all share removal. Until the last one ends the name stays taken, and
    // operations on it are refused.
    if (!n.opens.empty()) {
        n.delete_pending = true;  // the name goes with the last open
        return true;
    }
    // Only this name goes; if the file was linked under a second name, its node lives on there.
    nodes_.erase(it);
    return true;
}

// Shared by held files and rename_replacing. It checks the target side only; the callers have
// already checked the source and taken the step. A target that leads to the same file is let
// through, which allows a change of case.
bool FileSystem::rename_node(const std::shared_ptr<Node>& n, const std::wstring& from,
                             const std::wstring& to, bool replace) {
    const Node* parent = node(parent_of(to));
    if (!parent || !parent->directory) return fail(kPathNotFound);
    // Folders are compared, not files, so a rename within one folder works even when every folder
    // has its own volume.
    if (volume_of(parent_of(from)) != volume_of(parent_of(to)))
        return fail(platform::error::not_same_device);
    if (const Node* there = node(to); there && there != n.get()) {
        if (there->delete_pending) return fail(platform::error::access_denied);
        if (!replace) return fail(kAlreadyExists);
        // A name that anyone has open, or a read-only file or a folder, is not replaced.
        if (there->directory || !there->opens.empty() ||
            (there->attributes & platform::attr::read_only))
            return fail(platform::error::access_denied);
    }
    touch(from);
    touch(to);
    // The old key must go before the new one is set: renaming "a.dat" to "A.DAT" uses one key for
    // both, and the other order would delete the file.
    nodes_.erase(lower(from));
    nodes_[lower(to)] = n;
    spelled_[lower(to)] = to;
    return true;
}

bool FileSystem::rename_replacing(const std::wstring& from, const std::wstring& to) {
    if (!step("rename_replacing", from, from + L" -> " + to)) return false;
    const auto it = nodes_.find(lower(from));
    if (it == nodes_.end() || it->second->directory) return fail(kNotFound);
    if (pending(it->second.get())) return fail(kDenied);
    if (!may_open(*it->second, remove_access, read | write | remove_access))
        return fail(platform::error::sharing_violation);
    // A copy of the pointer, not a reference into the map: rename_node erases the old entry before
    // it stores the node under the new name.
    const auto n = it->second;
    return rename_node(n, from, to, true);
}

bool FileSystem::link_aside_unused(const std::wstring& target, const std::wstring& aside) {
    if (!step("link", target, target + L" -> " + aside)) return false;
    const auto it = nodes_.find(lower(target));
    const Node* parent = node(parent_of(aside));
    if (it == nodes_.end() || it->second->directory) return fail(kNotFound);
    if (!parent || !parent->directory) return fail(kPathNotFound);
    if (pending(it->second.get())) return fail(kDenied);
    if (has(aside)) return fail(pending(node(aside)) ? kDenied : kAlreadyExists);
    if (volume_of(parent_of(target)) != volume_of(parent_of(aside)))
        return fail(platform::error::not_same_device);
    if (!it->second->opens.empty()) return fail(platform::error::sharing_violation);  // in use
    touch(aside);
    // Both names now lead to one node, so contents, attributes and opens are shared, and removing
    // one name leaves the other working.
    nodes_[lower(aside)] = it->second;
    spelled_[lower(aside)] = aside;
    return true;
}

bool FileSystem::rename_no_replace(const std::wstring& from, const std::wstring& to) {
    if (!step("rename", from, from + L" -> " + to)) return false;
    const std::wstring src = lower(from), dst = lower(to);
    const Node* parent = node(parent_of(to));
    if (!nodes_.count(src)) return fail(kNotFound);
    if (!parent || !parent->directory) return fail(kPathNotFound);
    if (pending(nodes_[src].get())) return fail(kDenied);
    if (nodes_.count(dst)) return fail(pending(nodes_[dst].get()) ? kDenied : kAlreadyExists);
    if (volume_of(parent_of(from)) != volume_of(parent_of(to)))
        return fail(platform::error::not_same_device);
    if (!may_open(*nodes_[src], remove_access, read | write | remove_access))
        return fail(platform::error::sharing_violation);
    touch(from);
    touch(to);
    // Files are keyed by full path, so moving a folder means giving each entry below it a new key.
    // All are taken out first and put back afterwards, so the loop never meets one already moved.
    std::vector<std::pair<std::wstring, std::shared_ptr<Node>>> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        // The added backslash keeps neighbours out: moving "c:\a" takes "c:\a\x" along but not
        // "c:\ab".
        if (it->first == src || it->first.rfind(src + L"\\", 0) == 0) {
            moved.emplace_back(it->first, it->second);
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [path, n] : moved) {
        // Moving "C:\Old" to "C:\New" turns the key "c:\old\sub.txt" into "c:\new\sub.txt", and
        // the spelling "C:\Old\Sub.txt" into "C:\New\Sub.txt". Cutting both at one length needs
        // lower() to keep the length.
        const std::wstring tail = path.substr(src.size());
        const std::wstring spelled = to + spelled_[path].substr(src.size());
        nodes_[dst + tail] = n;
        spelled_[dst + tail] = spelled;
    }
    return true;
}

// False can mean a failure, with last_error_ set, or simply different contents, with last_error_
// left as it was. A folder on either side also gives plain false.
bool FileSystem::same_contents(const std::wstring& a, const std::wstring& b) {
    if (!step("same_contents", a, a + L" == " + b)) return false;
    const Node* x = node(a);
    const Node* y = node(b);
    if (!x || !y) return fail(kNotFound);
    if (pending(x) || pending(y)) return fail(kDenied);
    if (!may_open(*x, read, read | write | remove_access) ||
        !may_open(*y, read, read | write | remove_access))
        return fail(platform::error::sharing_violation);
    return !x->directory && !y->directory && x->contents == y->contents;
}

std::unique_ptr<platform::HeldFile> FileSystem::copy_held(const std::wstring& from,
                                                          const std::wstring& to) {
    if (!step("copy_held", from, from + L" -> " + to)) return nullptr;
    const auto it = nodes_.find(lower(from));
    const Node* parent = node(parent_of(to));
    if (it == nodes_.end() || it->second->directory) return fail(kNotFound), nullptr;
    if (!parent || !parent->directory) return fail(kPathNotFound), nullptr;
    if (pending(it->second.get())) return fail(kDenied), nullptr;
    if (has(to)) return fail(pending(node(to)) ? kDenied : kFileExists), nullptr;
    // While the hold lasts others may read or remove the source but not write to it: write_file
    // and a copy onto it fail with a sharing violation.
    const unsigned access = read | remove_access, share = read | remove_access;
    if (!may_open(*it->second, access, share))
        return fail(platform::error::sharing_violation), nullptr;
    const std::string data = it->second->contents;
    // Unlike copy(), this leaves no truncated target: the new name never appears.
    if (space_left >= 0 && static_cast<long long>(data.size()) > space_left) {
        space_left = 0;
        return fail(kDiskFull), nullptr;  // its half copy is deleted again
    }
    if (space_left >= 0) space_left -= static_cast<long long>(data.size());
    touch(to);
    add_file(to, data, it->second->attributes);  // flushed: on disk
    const int id = next_open_++;
    it->second->opens.push_back({id, access, share, false, -1, true});
    return std::make_unique<ModelHeldFile>(*this, it->second, from, id);
}

std::unique_ptr<platform::HeldFile> FileSystem::hold_to_move(const std::wstring& path) {
    if (!step("hold", path)) return nullptr;
    const auto it = nodes_.find(lower(path));
    if (it == nodes_.end()) return fail(kNotFound), nullptr;
    Node& n = *it->second;
    if (n.delete_pending) return fail(kDenied), nullptr;
    if (n.directory || (n.attributes & platform::attr::reparse_point))
        return fail(kNotSupported), nullptr;
    if ((n.attributes & platform::attr::read_only) || n.permissions_fixed)
        return fail(platform::error::access_denied), nullptr;
    // Asking for everything while sharing only reading means that existing opens may do no more
    // than read and must themselves share reading, writing and removal.
    const unsigned access = read | write | remove_access, share = read;
    if (!may_open(n, access, share)) return fail(platform::error::sharing_violation), nullptr;
    const int id = next_open_++;
    n.opens.push_back({id, access, share, false, -1, true});
    return std::make_unique<ModelHeldFile>(*this, it->second, path, id);
}

// The hash gives 2 to 1000001, which stays clear of 1, the single shared volume, and of 0, which
// volume_serial() returns when serials are unknown.
std::uint64_t FileSystem::volume_of(const std::wstring& folder) const {
    if (one_volume) return 1;
    return 2 + std::hash<std::wstring>{}(lower(folder)) % 1000000;  // every folder its own
}

std::optional<std::uint64_t> FileSystem::volume_serial(const std::wstring& path) {
    if (!step("volume_serial", path)) return std::nullopt;
    if (!node(path)) return fail(kNotFound), std::nullopt;
    if (pending(node(path))) return fail(kDenied), std::nullopt;
    // An unknown serial is a success with the value 0, not an error.
    if (volume_serials_unknown) return 0;
    return volume_of(path);
}

// No real waiting: the clock is moved on, which ends timed opens and lets a stale view run out.
// waited_ms keeps the sum of the pauses.
void FileSystem::wait_for_retry(std::chrono::milliseconds pause) {
    now_ms += pause.count();
    waited_ms += pause.count();
    expire_opens();
}

std::optional<std::string> FileSystem::read_file(const std::wstring& path) {
    if (!step("read_file", path)) return std::nullopt;
    const Node* n = node(path);
    if (!n || n->directory) {
        const Node* parent = node(parent_of(path));
        return fail(!n && !(parent && parent->directory) ? kPathNotFound : kNotFound), std::nullopt;
    }
    if (pending(n)) return fail(kDenied), std::nullopt;
    // Sharing everything, so that only an open which does not share reading gets in the way.
    if (!may_open(*n, read, read | write | remove_access))
        return fail(platform::error::sharing_violation), std::nullopt;
    return n->contents;
}

bool FileSystem::write_file(const std::wstring& path, const std::string& contents) {
    if (!step("write_file", path)) return false;
    const Node* parent = node(parent_of(path));
    Node* target = node(path);
    if (!parent || !parent->directory) return fail(kPathNotFound);
    if (target && (target->directory || (target->attributes & platform::attr::read_only) ||
                   target->delete_pending))
        return fail(platform::error::access_denied);
    if (target && !may_open(*target, write, read)) return fail(platform::error::sharing_violation);
    touch(path);
    // On a full disk nothing is written and an existing file keeps its old contents, unlike in
    // copy().
    if (space_left >= 0 && static_cast<long long>(contents.size()) > space_left)
        return fail(kDiskFull);
    if (space_left >= 0) space_left -= static_cast<long long>(contents.size());
    // Writing into the node keeps the file's attributes, permissions and other names.
    if (target) {
        target->contents = contents;
        target->on_disk = true;
    } else {
        add_file(path, contents);  // flushed: on disk
    }
    return true;
}

bool FileSystem::create_directory(const std::wstring& path) {
    if (!step("create_directory", path)) return false;
    const Node* parent = node(parent_of(path));
    if (has(path)) return fail(pending(node(path)) ? kDenied : kAlreadyExists);
    if (!parent || !parent->directory) return fail(kPathNotFound);
    touch(path);
    add_folder(path);
    return true;
}

bool FileSystem::remove_directory(const std::wstring& path) {
    if (!step("remove_directory", path)) return false;
    const auto it = nodes_.find(lower(path));
    if (it == nodes_.end()) return fail(kNotFound);
    if (!it->second->directory) return fail(267);  // ERROR_DIRECTORY
    // With the backslash, "c:\ab" does not count as contents of "c:\a". A file inside that waits
    // for deletion does count, so its folder cannot go before the last open ends.
    const std::wstring prefix = lower(path) + L"\\";
    for (const auto& entry : nodes_)
        if (entry.first.rfind(prefix, 0) == 0) return fail(kDirNotEmpty);
    touch(path);
    nodes_.erase(it);
    return true;
}

void FileSystem::create_directories(const std::wstring& path) {
    log.push_back(L"create_directories " + path);
    std::wstring full = path;
    // With the current directory on C:, "\Data" becomes "C:\Data"; a path starting with two
    // backslashes is left as it is.
    if (!full.empty() && full[0] == L'\\' && (full.size() < 2 || full[1] != L'\\'))
        full = cwd.substr(0, 2) + full;  // the root of the current drive
    // Starts behind the drive's root and stops at each backslash and at the end: "C:\A\B" gives
    // "C:\A" at 4 and "C:\A\B" at 6.
    for (std::size_t i = 3; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == L'\\') {
            const std::wstring level = full.substr(0, i);
            // A level whose parent is missing is passed over without an error, so on a drive that
            // is not there nothing gets made.
            if (!has(level) && node(parent_of(level)) && node(parent_of(level))->directory)
                add_folder(level);
        }
    }
}

bool FileSystem::set_current_directory(const std::wstring& path) {
    reach(L"chdir", path);
    log.push_back(L"chdir " + path);
    // A short form names its folder too, and stays the current directory's spelling.
    const bool stored = node(path) != nullptr;
    const Node* n = stored ? node(path) : node(long_path(path));
    if (!n || !n->directory) return false;
    // Compared with the path as it was given, not with the folder behind it: the long form can be
    // refused while the short form still works.
    for (const auto& refused : unenterable)
        if (lower(refused) == lower(path)) return false;
    cwd = stored ? spelled_[lower(path)] : path;
    return true;
}

// A path with no short form recorded comes back unchanged.
std::wstring FileSystem::short_path(const std::wstring& path) {
    reach(L"short_path", path);
    const auto it = short_names.find(lower(path));
    return it == short_names.end() ? path : it->second;
}

// Searches the short names backwards and matches whole paths only: a file below a shortened folder
// is returned as given.
std::wstring FileSystem::long_path(const std::wstring& path) {
    reach(L"long_path", path);
    for (const auto& [long_name, short_name] : short_names)
        if (lower(short_name) == lower(path)) return spelled_.count(long_name) ? spelled_[long_name] : path;
    return path;
}

}  // namespace korvel::fake
