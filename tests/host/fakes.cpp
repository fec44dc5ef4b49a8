/*
 * Plays the settings store, dialogs, folder tests, window and log for the host tests. Calls are
 * noted down in order as text, and dialog answers come from queues that a test fills beforehand.
 * FolderTests first asks the fake file system what the disk says and then lets a scripted answer
 * overrule it. Window delivers queued events before it turns to its source, and gives events only
 * while it is open.
 */
#include "tests/host/fakes.h"

#include <algorithm>

#include "platform/text.h"
#include "ui/font_layout.h"

namespace korvel::fake {

std::wstring lower(std::wstring s) { return to_lower_ascii(std::move(s)); }

namespace {

// Trims blanks first and then takes off one pair of equal quotes, so blanks inside the quotes
// survive. A lone quote is too short to be a pair and stays.
std::wstring strip_value(std::wstring v) {
    const auto first = v.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return {};
    v = v.substr(first, v.find_last_not_of(L" \t") - first + 1);
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v.substr(0, 1023);
}

}  // namespace

// The stored text is cleaned here and not when it is written, so value still shows the raw form. A
// stored empty value comes back empty; the fallback is for a missing one.
std::wstring Profile::read(const std::wstring& file, const std::wstring& section,
                           const std::wstring& key, const std::wstring& fallback) {
    log.push_back(L"read " + section + L"/" + key);
    const auto stored = value(file, section, key);
    return stored ? strip_value(*stored) : fallback;
}

void Profile::write(const std::wstring& file, const std::wstring& section, const std::wstring& key,
                    const std::wstring& v) {
    // Logged before the refusal, so the log shows the attempt even when nothing is stored, which
    // the caller is not told.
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

// --- Dialogs, Window ------------------------------------------------------------------

int Dialogs::show(const platform::Message& message) {
    shown.push_back(message);
    // Runs before the queue is looked at, so the callback may still add the answer.
    if (on_show) on_show();
    if (answers.empty()) return 1;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

platform::FolderChoice Dialogs::choose_folder(const std::wstring& title,
                                                   const std::wstring& start) {
    choices.push_back({title, start});
    if (on_choose) on_choose();
    // There is no default folder, unlike the 1 that show returns when it has no answers left.
    if (folders.empty()) throw std::logic_error("folder chooser shown with no scripted answer");
    auto folder = folders.front();
    folders.pop_front();
    return folder;
}

platform::FolderAnswer FolderTests::decide(const std::wstring& what, const std::wstring& path,
                                          std::chrono::milliseconds bound, bool disk_says) {
    log.push_back(what + L" " + path);
    bounds.push_back(bound);
    // A script may return nothing for a path, which leaves the decision to the disk. The bound is
    // recorded but not waited for.
    if (answer)
        if (const auto scripted = answer(path)) return *scripted;
    return disk_says ? platform::FolderAnswer::yes : platform::FolderAnswer::no;
}

platform::FolderAnswer FolderTests::can_enter(const std::wstring& folder,
                                              std::chrono::milliseconds bound) {
    // Keeps this lookup out of server_calls. It must be cleared again, or later calls on a server
    // would go unrecorded.
    files_.on_worker = true;
    const auto a = files_.attributes(folder);
    files_.on_worker = false;
    bool enterable = a && (*a & platform::attr::directory);
    for (const auto& refused : files_.unenterable)
        if (lower(refused) == lower(folder)) enterable = false;
    return decide(L"enter", folder, bound, enterable);
}

platform::FolderAnswer FolderTests::exists(const std::wstring& path,
                                           std::chrono::milliseconds bound) {
    files_.on_worker = true;
    const bool there = files_.exists(path);
    files_.on_worker = false;
    return decide(L"exists", path, bound, there);
}

platform::FolderAnswer FolderTests::forms(const std::wstring& folder,
                                          std::chrono::milliseconds bound,
                                          platform::FolderForms& forms) {
    const auto given = decide(L"forms", folder, bound, true);
    if (given != platform::FolderAnswer::yes) return given;
    files_.on_worker = true;
    forms.long_form = files_.long_path(folder);
    // Starts from the long form because short_names is keyed by it; a short path passed in has
    // thus been turned into the long one first.
    forms.short_form = files_.short_path(forms.long_form);
    files_.on_worker = false;
    return given;
}

void Window::open() {
    // The refusal is silent: no event is queued, and a window not yet open goes on giving none.
    if (refuse_open != 0) return;
    open_ = true;
    log.push_back(L"open");
    queue.push_back(platform::event::open);
}

int Window::next_event() {
    if (!open_) return platform::event::none;
    // With an event_limit of 100 the 101st call throws, which ends a loop that would otherwise run
    // on.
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
    // Progress goes to shown_progress instead of the log once control 5 has a number. The count is
    // asked first so that the lookup does not add an entry.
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

void add_installed_site(World& w) {
    for (const wchar_t* folder : {L"C:\\", L"C:\\windows", L"C:\\users", L"C:\\users\\u",
                                  L"C:\\users\\u\\AppData", L"C:\\users\\u\\AppData\\Roaming",
                                  L"C:\\Program Files", L"C:\\Program Files\\Ostrel Korvel"})
        w.files.add_folder(folder);
    // The key has to be lower-case, because short_path looks up the lower-case path.
    w.files.short_names[L"c:\\program files\\ostrel korvel"] = L"C:\\PROGRA~1\\OSTREL~1";
}

}  // namespace korvel::fake
