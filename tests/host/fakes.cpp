#include "tests/host/fakes.h"

#include <algorithm>

#include "platform/text.h"
#include "ui/font_layout.h"

namespace korvel::fake {

std::wstring lower(std::wstring s) { return to_lower_ascii(std::move(s)); }

namespace {

std::wstring strip_value(std::wstring v) {
    const auto first = v.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    v = v.substr(first, v.find_last_not_of(L" \t") - first + 1);
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v.substr(0, 1023);
}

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

std::wstring Profile::read(const std::wstring& file, const std::wstring& section,
                           const std::wstring& key, const std::wstring& fallback) {
    log.push_back(L"read " + section + L"/" + key);
    const auto stored = value(file, section, key);
    return stored ? strip_value(*stored) : fallback;
}

void Profile::write(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& v) {
    log.push_back(L"write " + section + L"/" + key + L"=" + v);
    if (unwritable && unwritable(file)) return;
    set(file, section, key, v);
}

std::optional<std::wstring> Profile::value(const std::wstring& file, const std::wstring& section,
                                           const std::wstring& key) const {
    const auto f = files.find(lower(file));
    if (f == files.end()) return std::nullopt;
    const auto s = f->second.find(lower(section));
    if (s == f->second.end()) return std::nullopt;
    const auto k = s->second.find(lower(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

// --- FileSystem ---------------------------------------------------------------------

bool FileSystem::step(const char* op, const std::wstring& path) {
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

bool FileSystem::exists(const std::wstring& path) {
    log.push_back(L"exists " + path);
    const Node* n = node(path);
    return n && !(n->attributes & platform::attr::offline);
}

std::optional<std::uint32_t> FileSystem::attributes(const std::wstring& path) {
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
    const auto it = short_names.find(lower(path));
    return it == short_names.end() ? path : it->second;
}

std::wstring FileSystem::long_path(const std::wstring& path) {
    for (const auto& [long_name, short_name] : short_names)
        if (lower(short_name) == lower(path)) return spelled_.count(long_name) ? spelled_[long_name] : path;
    return path;
}

// --- Dialogs, Window ------------------------------------------------------------------

int Dialogs::show(const platform::Message& message) {
    shown.push_back(message);
    if (on_show) on_show();
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

platform::FolderChoice Dialogs::choose_folder(const std::wstring& title,
                                                   const std::wstring& start) {
    choices.push_back({title, start});
    if (folders.empty()) throw std::logic_error("folder chooser shown with no scripted answer");
    auto folder = folders.front();
    folders.pop_front();
    return folder;
}

platform::FolderAnswer FolderTests::decide(const std::wstring& what, const std::wstring& path,
                                          std::chrono::milliseconds bound, bool disk_says) {
    log.push_back(what + L" " + path);
    bounds.push_back(bound);
    if (answer)
        if (const auto scripted = answer(path)) return *scripted;
    return disk_says ? platform::FolderAnswer::yes : platform::FolderAnswer::no;
}

platform::FolderAnswer FolderTests::can_enter(const std::wstring& folder,
                                              std::chrono::milliseconds bound) {
    const auto a = files_.attributes(folder);
    bool enterable = a && (*a & platform::attr::directory);
    for (const auto& refused : files_.unenterable)
        if (lower(refused) == lower(folder)) enterable = false;
    return decide(L"enter", folder, bound, enterable);
}

platform::FolderAnswer FolderTests::exists(const std::wstring& path,
                                           std::chrono::milliseconds bound) {
    return decide(L"exists", path, bound, files_.exists(path));
}

void Window::open() {
    if (refuse_open != 0) return;
    open_ = true;
    log.push_back(L"open");
    queue.push_back(platform::event::open);
}

int Window::next_event() {
    if (!open_) return platform::event::none;
    if (++events_delivered > event_limit) throw std::logic_error("event loop did not end");
    if (!queue.empty()) {
        const int event = queue.front();
        queue.pop_front();
        return event;
    }
    return source();
}

void Window::post_event(int event) {
    log.push_back(L"post " + std::to_wstring(event));
    queue.push_back(event);
}

void Window::close() {
    log.push_back(L"close");
    open_ = false;
}

void Window::set_text(int control, const std::wstring& text) {
    log.push_back(L"text " + std::to_wstring(control));
    control_text[control] = text;
}

void Window::show(int control) {
    log.push_back(L"show " + std::to_wstring(control));
    visible[control] = true;
}

void Window::redisplay(int control) {
    if (control == 5 && numbers.count(5) && numbers[5]) shown_progress.push_back(*numbers[5]);
    else log.push_back(L"redisplay " + std::to_wstring(control));
}

void Window::select(int control) { log.push_back(L"select " + std::to_wstring(control)); }

void Window::show_busy_cursor() {
    log.push_back(L"busy");
    busy = true;
}

void Window::restore_cursor() {
    log.push_back(L"restore");
    busy = false;
}

void Window::refont(const ui::FontAttributes& window_font,
                    const std::vector<ui::ControlFont>& controls) {
    log.push_back(L"refont");
    ++refonts;
    font = window_font;
    fonts = controls;
}

ui::FontAttributes Window::description_window_font() {
    return ui::resolve_font(ui::kSplashWindow.font, ui::kSplashWindow.font);
}

std::vector<ui::ControlFont> Window::description_control_fonts() {
    std::vector<ui::ControlFont> all;
    for (const auto& c : ui::kSplashControls)
        if (ui::shows_text(c.kind))
            all.push_back({c.number, ui::resolve_font(c.font, ui::kSplashWindow.font)});
    return all;
}

}  // namespace korvel::fake

namespace korvel::fake {

bool Log::has(const std::wstring& text) const {
    for (const auto& line : lines)
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

std::wstring Log::all() const {
    std::wstring out;
    for (const auto& line : lines) out += line + L"\n";
    return out;
}

}  // namespace korvel::fake
