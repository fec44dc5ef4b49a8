// The fake file system: full paths, case-insensitive, with failures and crashes on demand.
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

bool FileSystem::step(const char* op, const std::wstring& path) {
    reach(std::wstring(op, op + std::char_traits<char>::length(op)).c_str(), path);
    if (crashed) throw SimulatedCrash();
    const int index = operations++;
    log.push_back(std::wstring(op, op + std::char_traits<char>::length(op)) + L" " + path);
    if (index == crash_at) {
        crashed = true;
        throw SimulatedCrash();
    }
    return index != fail_at;
}

void FileSystem::add_file(const std::wstring& path, const std::string& contents,
                          std::uint32_t attributes) {
    nodes_[lower(path)] = Node{false, contents, attributes};
    spelled_[lower(path)] = path;
}

void FileSystem::add_folder(const std::wstring& path) {
    nodes_[lower(path)] = Node{true, {}, platform::attr::directory};
    spelled_[lower(path)] = path;
}

bool FileSystem::has(const std::wstring& path) const { return nodes_.count(lower(path)) != 0; }

const FileSystem::Node* FileSystem::node(const std::wstring& path) const {
    const auto it = nodes_.find(lower(path));
    return it == nodes_.end() ? nullptr : &it->second;
}

std::string FileSystem::contents(const std::wstring& path) const {
    const Node* n = node(path);
    return n ? n->contents : std::string("<missing>");
}

std::vector<std::wstring> FileSystem::paths() const {
    std::vector<std::wstring> out;
    for (const auto& [key, spelled] : spelled_)
        if (nodes_.count(key)) out.push_back(spelled);
    return out;
}

namespace {

class Lock final : public platform::FileLock {
public:
    Lock(FileSystem& files, std::wstring path) : files_(files), path_(std::move(path)) {}
    ~Lock() override {
        files_.locked = false;
        files_.log.push_back(L"unlock " + path_);
    }

private:
    FileSystem& files_;
    std::wstring path_;
};

}  // namespace

platform::LockAttempt FileSystem::try_lock(const std::wstring& path) {
    platform::LockAttempt attempt;
    if (lock_busy > 0) {
        --lock_busy;
        if (on_lock_busy) on_lock_busy();
        attempt.busy = true;
        return attempt;
    }
    if (lock_error != 0 || locked) {
        attempt.error = lock_error != 0 ? lock_error : 32;
        return attempt;
    }
    locked = true;
    log.push_back(L"lock " + path);
    attempt.lock = std::make_unique<Lock>(*this, path);
    return attempt;
}

bool FileSystem::exists(const std::wstring& path) {
    reach(L"exists", path);
    log.push_back(L"exists " + path);
    const Node* n = node(path);
    return n && !(n->attributes & platform::attr::offline);
}

std::optional<std::uint32_t> FileSystem::attributes(const std::wstring& path) {
    reach(L"attributes", path);
    const Node* n = node(path);
    if (!n) return std::nullopt;
    return n->attributes;
}

bool FileSystem::set_attributes(const std::wstring& path, std::uint32_t attributes) {
    if (!step("set_attributes", path)) return false;
    auto it = nodes_.find(lower(path));
    if (it == nodes_.end()) return false;
    it->second.attributes =
        (attributes & ~platform::attr::directory) |
        (it->second.directory ? platform::attr::directory : 0u);
    return true;
}

std::optional<std::uint64_t> FileSystem::file_size(const std::wstring& path) {
    const Node* n = node(path);
    if (!n || n->directory) return std::nullopt;
    return n->contents.size();
}

std::vector<platform::DirEntry> FileSystem::list(const std::wstring& folder) {
    std::vector<platform::DirEntry> out;
    if (!step("list", folder)) return out;
    const std::wstring key = lower(folder);
    for (const auto& [path, n] : nodes_) {
        if (parent_of(path) != key) continue;
        const std::wstring name = name_of(spelled_[path]);
        out.push_back({name, name, n.attributes, n.contents.size()});
    }
    return out;
}

bool FileSystem::copy(const std::wstring& from, const std::wstring& to) {
    if (!step("copy", from + L" -> " + to)) return false;
    const Node* source = node(from);
    const Node* parent = node(parent_of(to));
    const Node* target = node(to);
    if (!source || source->directory || !parent || !parent->directory) return false;
    if (target && (target->directory ||
                   (target->attributes & (platform::attr::read_only | platform::attr::hidden))))
        return false;
    const Node copied = *source;
    if (space_left >= 0 && static_cast<long long>(copied.contents.size()) > space_left) {
        add_file(to, copied.contents.substr(0, static_cast<std::size_t>(space_left)));
        space_left = 0;
        return false;  // the disk filled up: a truncated target stays behind
    }
    if (space_left >= 0) space_left -= static_cast<long long>(copied.contents.size());
    add_file(to, copied.contents, copied.attributes);
    return true;
}

bool FileSystem::remove(const std::wstring& path) {
    if (!step("remove", path)) return false;
    const auto it = nodes_.find(lower(path));
    if (it == nodes_.end() || it->second.directory ||
        (it->second.attributes & platform::attr::read_only))
        return false;
    nodes_.erase(it);
    return true;
}

bool FileSystem::rename(const std::wstring& from, const std::wstring& to) {
    if (!step("rename", from + L" -> " + to)) return false;
    const std::wstring src = lower(from), dst = lower(to);
    const Node* parent = node(parent_of(to));
    if (!nodes_.count(src) || nodes_.count(dst) || !parent || !parent->directory) return false;
    std::vector<std::pair<std::wstring, Node>> moved;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (it->first == src || it->first.rfind(src + L"\\", 0) == 0) {
            moved.emplace_back(it->first, it->second);
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [path, n] : moved) {
        const std::wstring tail = path.substr(src.size());
        const std::wstring spelled = to + spelled_[path].substr(src.size());
        nodes_[dst + tail] = n;
        spelled_[dst + tail] = spelled;
    }
    return true;
}

bool FileSystem::same_contents(const std::wstring& a, const std::wstring& b) {
    if (!step("same_contents", a + L" == " + b)) return false;
    const Node* x = node(a);
    const Node* y = node(b);
    return x && y && !x->directory && !y->directory && x->contents == y->contents;
}

std::optional<std::string> FileSystem::read_file(const std::wstring& path) {
    if (!step("read_file", path)) return std::nullopt;
    const Node* n = node(path);
    if (!n || n->directory) return std::nullopt;
    return n->contents;
}

bool FileSystem::write_file(const std::wstring& path, const std::string& contents) {
    if (!step("write_file", path)) return false;
    const Node* parent = node(parent_of(path));
    const Node* target = node(path);
    if (!parent || !parent->directory) return false;
    if (target && (target->directory || (target->attributes & platform::attr::read_only)))
        return false;
    if (space_left >= 0 && static_cast<long long>(contents.size()) > space_left) return false;
    if (space_left >= 0) space_left -= static_cast<long long>(contents.size());
    add_file(path, contents);
    return true;
}

bool FileSystem::create_directory(const std::wstring& path) {
    if (!step("create_directory", path)) return false;
    const Node* parent = node(parent_of(path));
    if (has(path) || !parent || !parent->directory) return false;
    add_folder(path);
    return true;
}

bool FileSystem::remove_directory(const std::wstring& path) {
    if (!step("remove_directory", path)) return false;
    const auto it = nodes_.find(lower(path));
    if (it == nodes_.end() || !it->second.directory) return false;
    const std::wstring prefix = lower(path) + L"\\";
    for (const auto& entry : nodes_)
        if (entry.first.rfind(prefix, 0) == 0) return false;
    nodes_.erase(it);
    return true;
}

void FileSystem::create_directories(const std::wstring& path) {
    log.push_back(L"create_directories " + path);
    std::wstring full = path;
    if (!full.empty() && full[0] == L'\\' && (full.size() < 2 || full[1] != L'\\'))
        full = cwd.substr(0, 2) + full;  // the root of the current drive
    for (std::size_t i = 3; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == L'\\') {
            const std::wstring level = full.substr(0, i);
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
    for (const auto& refused : unenterable)
        if (lower(refused) == lower(path)) return false;
    cwd = stored ? spelled_[lower(path)] : path;
    return true;
}

std::wstring FileSystem::short_path(const std::wstring& path) {
    reach(L"short_path", path);
    const auto it = short_names.find(lower(path));
    return it == short_names.end() ? path : it->second;
}

std::wstring FileSystem::long_path(const std::wstring& path) {
    reach(L"long_path", path);
    for (const auto& [long_name, short_name] : short_names)
        if (lower(short_name) == lower(path)) return spelled_.count(long_name) ? spelled_[long_name] : path;
    return path;
}

}  // namespace korvel::fake
