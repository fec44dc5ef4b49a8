#include "handover/install_batch.h"

#include <cstdio>
#include <set>

#include "platform/text.h"

namespace korvel::handover::install {

namespace {

// Version 2 may move staged files (fresh == staged): a launcher that knows only version 1
// would delete them as copies when it undoes the batch, so it must not take the record.
constexpr char kHeader[] = "korvel update batch 2";
constexpr char kHeaderWithCopiesOnly[] = "korvel update batch 1";
constexpr char kEnd[] = "end";

// Printable ASCII stays readable; everything else (blanks, tabs, "%", characters outside
// ASCII) becomes "%" and eight hex digits of the code unit, so any name round-trips.
std::string escape(const std::wstring& text) {
    std::string out;
    for (const wchar_t c : text) {
        const auto unit = static_cast<std::uint32_t>(c);
        if (unit > 0x20 && unit < 0x7f && unit != '%') {
            out += static_cast<char>(unit);
        } else {
            char buffer[10];
            std::snprintf(buffer, sizeof buffer, "%%%08X", static_cast<unsigned>(unit));
            out += buffer;
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Only what escape() writes: the system reads a path up to its first zero and in 16-bit
// units, so a zero, a unit above 0xFFFF or a raw control byte would name another file.
std::optional<std::wstring> unescape(const std::string& text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte <= 0x20 || byte >= 0x7f) return std::nullopt;
            out += static_cast<wchar_t>(byte);
            continue;
        }
        if (i + 8 >= text.size()) return std::nullopt;
        std::uint32_t unit = 0;
        for (std::size_t k = 1; k <= 8; ++k) {
            const int digit = hex_digit(text[i + k]);
            if (digit < 0) return std::nullopt;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        if (unit == 0 || unit > 0xFFFF) return std::nullopt;
        out += static_cast<wchar_t>(unit);
        i += 8;
    }
    return out;
}

// A record names files below the program folder only: a damaged or planted record must
// not make the recovery delete or move anything elsewhere. The system drops the dots and
// blanks that end a name, so a name of nothing else is ".", ".." or its folder.
bool is_safe_relative(const std::wstring& path) {
    if (path.empty() || path.find(L':') != std::wstring::npos) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of(L"\\/", start);
        const std::wstring part = path.substr(start, end - start);
        if (part.find_first_not_of(L". ") == std::wstring::npos) return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::optional<std::uint32_t> parse_attributes(const std::string& text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<Entry> decode_entry(const std::string& line) {
    const auto fields = split(line, '\t');
    if (fields.size() != 7 || fields[0] != "entry") return std::nullopt;
    Entry entry;
    std::wstring* paths[] = {&entry.staged, &entry.target, &entry.fresh, &entry.aside};
    for (std::size_t i = 0; i < 4; ++i) {
        auto path = unescape(fields[i + 1]);
        if (!path || !is_safe_relative(*path)) return std::nullopt;
        *paths[i] = std::move(*path);
    }
    if (fields[5] != "0" && fields[5] != "1") return std::nullopt;
    entry.had_old = fields[5] == "1";
    const auto attributes = parse_attributes(fields[6]);
    if (!attributes) return std::nullopt;
    entry.old_attributes = *attributes;
    return entry;
}

bool has_read_only(std::uint32_t attributes) {
    return (attributes & platform::attr::read_only) != 0;
}

// Moves the new file at `target` back to its fresh name (a rename also works where a file
// in use cannot be deleted), so the target is free for the old file. A moved staged file
// goes back to klUtemp, unless a newer one has been staged there meanwhile: that one waits
// for the next batch, and the older one goes.
bool take_back(platform::FileSystem& files, const std::wstring& target, const std::wstring& fresh,
               bool moved) {
    if (moved)
        return present(files, fresh) ? remove_file(files, target) : files.rename(target, fresh);
    return remove_file(files, fresh) && files.rename(target, fresh);
}

// One entry back to its state before the batch.
bool undo_entry(platform::FileSystem& files, const std::wstring& folder, const Entry& entry) {
    const std::wstring target = join(folder, entry.target);
    const std::wstring aside = join(folder, entry.aside);
    const std::wstring fresh = join(folder, entry.fresh);
    // While the old file is aside, or when there was none, what stands at the target is new,
    // unless the aside is only a second name of the old file, which the new one never
    // replaced: then the second name is all there is to undo.
    const bool old_aside = present(files, aside);
    if (old_aside && files.same_file(target, aside)) {
        if (!remove_file(files, aside)) return false;
    } else {
        if ((old_aside || !entry.had_old) && present(files, target) &&
            !take_back(files, target, fresh, moved(entry)))
            return false;
        if (old_aside && !files.rename(aside, target)) return false;
    }
    if (entry.had_old && has_read_only(entry.old_attributes)) {
        // The flag was cleared so the old file could be moved; put it back.
        const auto now = files.attributes(target);
        if (now && !has_read_only(*now) && !files.set_attributes(target, entry.old_attributes))
            return false;
    }
    return moved(entry) || remove_file(files, fresh);  // a moved file is the staged one
}

bool complete_entry(platform::FileSystem& files, const std::wstring& folder, const Entry& entry) {
    const std::wstring staged = join(folder, entry.staged);
    bool ok = remove_file(files, join(folder, entry.aside));
    // The staged file is the installed one; a file of its name was staged after it.
    if (moved(entry)) return ok;
    // A staged file that differs from the installed one was staged after this batch (its
    // end was interrupted): it is a new update and stays for the next batch.
    if (present(files, staged) && files.same_contents(staged, join(folder, entry.target)) &&
        !remove_file(files, staged))
        ok = false;
    return remove_file(files, join(folder, entry.fresh)) && ok;
}

// The record goes last, then the work folder (which holds nothing else of ours).
bool finish(platform::FileSystem& files, const std::wstring& folder,
            const std::vector<Entry>& entries, const std::wstring& record) {
    if (!remove_file(files, record)) return false;
    remove_work_folder(files, folder, entries);
    return true;
}

}  // namespace

bool moved(const Entry& entry) { return entry.fresh == entry.staged; }

std::string encode(const std::vector<Entry>& entries) {
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : entries)
        text += "entry\t" + escape(e.staged) + "\t" + escape(e.target) + "\t" + escape(e.fresh) +
                "\t" + escape(e.aside) + "\t" + (e.had_old ? "1" : "0") + "\t" +
                std::to_string(e.old_attributes) + "\n";
    return text + kEnd + "\n";
}

std::optional<std::vector<Entry>> decode(const std::string& text) {
    auto lines = split(text, '\n');
    // A whole record ends with "end" and a line break, so the last part is empty.
    if (lines.size() < 3 || (lines.front() != kHeader && lines.front() != kHeaderWithCopiesOnly) ||
        lines.back() != "" || lines[lines.size() - 2] != kEnd)
        return std::nullopt;
    std::vector<Entry> entries;
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
        auto entry = decode_entry(lines[i]);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::wstring join(const std::wstring& folder, const std::wstring& relative) {
    if (!folder.empty() && folder.back() == L'\\') return folder + relative;
    return folder + L"\\" + relative;
}

bool present(platform::FileSystem& files, const std::wstring& path) {
    return files.attributes(path).has_value();
}

void remove_work_folder(platform::FileSystem& files, const std::wstring& folder,
                        const std::vector<Entry>& entries) {
    const std::wstring inside = to_lower_ascii(std::wstring(kWorkFolder) + L"\\");
    std::set<std::wstring> made;
    for (const Entry& e : entries)
        for (const std::wstring* path : {&e.fresh, &e.aside}) {
            const auto slash = path->find_last_of(L'\\');
            if (slash != std::wstring::npos && to_lower_ascii(*path).rfind(inside, 0) == 0)
                made.insert(path->substr(0, slash));
        }
    for (const auto& sub : made) (void)files.remove_directory(join(folder, sub));
    (void)files.remove_directory(join(folder, kWorkFolder));  // retried by the next start
}

bool remove_file(platform::FileSystem& files, const std::wstring& path) {
    const auto attributes = files.attributes(path);
    if (!attributes) return true;
    if (!has_read_only(*attributes)) return files.remove(path);
    if (!files.set_attributes(path, *attributes & ~platform::attr::read_only)) return false;
    if (files.remove(path)) return true;
    (void)files.set_attributes(path, *attributes);  // the file stays: keep it as it was
    return false;
}

bool undo(platform::FileSystem& files, const std::wstring& folder,
          const std::vector<Entry>& entries, const std::wstring& record) {
    bool ok = true;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (!undo_entry(files, folder, *it)) ok = false;
    return ok && finish(files, folder, entries, record);
}

bool complete(platform::FileSystem& files, const std::wstring& folder,
              const std::vector<Entry>& entries, const std::wstring& record) {
    bool ok = true;
    for (const Entry& entry : entries)
        if (!complete_entry(files, folder, entry)) ok = false;
    return ok && finish(files, folder, entries, record);
}

bool recover(platform::FileSystem& files, const std::wstring& folder, Recovered* ended_as) {
    const std::wstring work = join(folder, kWorkFolder);
    if (!present(files, work)) return true;

    const std::wstring committed = join(folder, kRecordCommitted);
    const std::wstring prepared = join(folder, kRecordPrepared);
    for (const std::wstring& record : {committed, prepared}) {
        if (!present(files, record)) continue;
        const auto text = files.read_file(record);
        const auto entries = text ? decode(*text) : std::nullopt;
        // An unreadable record is kept: without it nothing can be put right, and a new
        // batch would only mix more files in.
        if (!entries) return false;
        const bool ended = record == committed ? complete(files, folder, *entries, record)
                                               : undo(files, folder, *entries, record);
        if (!ended) return false;
        if (ended_as) *ended_as = record == committed ? Recovered::completed : Recovered::undone;
    }
    // A record still being written when the run ended: no change had been made yet.
    (void)remove_file(files, join(folder, kRecordBeingWritten));
    // Folders for the copies that an ended batch could not remove (empty once it ended).
    for (const auto& entry : files.list(work))
        if (entry.attributes & platform::attr::directory)
            (void)files.remove_directory(join(work, entry.name));
    (void)files.remove_directory(work);
    return true;
}

}  // namespace korvel::handover::install
