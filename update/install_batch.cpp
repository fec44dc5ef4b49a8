#include "update/install_batch.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/file_paths.h"
#include "platform/text.h"

namespace korvel::update::install {

using platform::join;
using platform::LookUp;
using platform::remove_file;

namespace {

// Version 3 says of each entry whether it is moved or copied. Version 2 moved a staged file
// where fresh == staged, version 1 copied every one; both are still read. A launcher that
// knows an older version only must not take a newer record: it would undo it wrongly.
constexpr char kHeader[] = "korvel update batch 3";
constexpr char kHeaderMovedWhereFreshIsStaged[] = "korvel update batch 2";
constexpr char kHeaderWithCopiesOnly[] = "korvel update batch 1";
constexpr char kLeftoversHeader[] = "korvel update leftovers 1";
constexpr char kEnd[] = "end";
// A name made for a moment in the work folder to learn whether the folder is there.
constexpr wchar_t kLookPrefix[] = L"~korvel-new-";
constexpr wchar_t kLookSuffix[] = L"-look.tmp";

// A name made to look (an empty file, which goes as it closes) that a power cut kept: a
// record is never empty (it is flushed before it bears its name).
bool is_look_left(const std::wstring& name) {
    const std::wstring lower = to_lower_ascii(name);
    const std::size_t suffix = std::char_traits<wchar_t>::length(kLookSuffix);
    return lower.rfind(kLookPrefix, 0) == 0 && lower.size() > suffix &&
           lower.compare(lower.size() - suffix, suffix, kLookSuffix) == 0;
}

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

// Version 3 lines end with how the file goes into place; older ones have no such field.
std::optional<Entry> decode_entry(const std::string& line, bool explicit_placement) {
    const auto fields = split(line, '\t');
    if (fields.size() != (explicit_placement ? 8u : 7u) || fields[0] != "entry")
        return std::nullopt;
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
    if (!explicit_placement) {
        entry.moved = entry.fresh == entry.staged;
    } else if (fields[7] == "moved" || fields[7] == "copied") {
        entry.moved = fields[7] == "moved";
    } else {
        return std::nullopt;
    }
    return entry;
}

// Whether a relative path names one of the installer's own files: the only files a list
// of leftovers may have deleted.
bool is_own_file(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    const std::wstring name =
        to_lower_ascii(slash == std::wstring::npos ? path : path.substr(slash + 1));
    return (name.rfind(L"~korvel-old-", 0) == 0 || name.rfind(L"~korvel-new-", 0) == 0) &&
           name.size() > 4 && name.compare(name.size() - 4, 4, L".tmp") == 0;
}

bool has_read_only(std::uint32_t attributes) {
    return (attributes & platform::attr::read_only) != 0;
}

// Moves the new file at `target` out of the way, so the target is free for the old file.
// A rename also works where a file in use cannot be deleted. A moved staged file goes back
// to klUtemp, unless a newer one has been staged there meanwhile: that one waits for the
// next batch, and the older one goes. A copy goes back to its fresh name.
bool take_back(platform::FileSystem& files, const std::wstring& folder, const Entry& entry,
               RetryBudget& retries) {
    const std::wstring target = join(folder, entry.target);
    if (entry.moved) {
        const std::wstring staged = join(folder, entry.staged);
        const LookUp there = retries.look_up(staged);
        if (there.there()) return remove_file(files, target);
        return there.not_there() && files.rename_no_replace(target, staged);
    }
    const std::wstring fresh = join(folder, entry.fresh);
    return remove_file(files, fresh) && files.rename_no_replace(target, fresh);
}

// How far one target got back to its state before the batch.
enum class Restored {
    yes,    // as before the batch
    whole,  // it holds its old bytes, but a step is left for the next start
    no,     // it may hold the new file while others hold old ones
};

// One target back to its state before the batch. While the old file's set-aside name
// exists, it holds the old file: renamed there, or given that second name while the target
// still bore it. What stands at the target then goes (back to klUtemp, or deleted where the
// staged name is taken), and the set-aside name goes back to the target. That is right
// whatever the target holds: a new file, or the old file by its second name, whose other
// name keeps it. No file's identity is asked (a file system may give every file the id 0),
// and no new file is ever kept: one moved from klUtemp may still have klUtemp's permissions.
// A question without an answer leaves the target as it is.
Restored restore_entry(platform::FileSystem& files, const std::wstring& folder, const Entry& entry,
                       RetryBudget& retries, Stuck* stuck) {
    const std::wstring target = join(folder, entry.target);
    const std::wstring aside = join(folder, entry.aside);
    const auto failed = [&](Restored how) {
        if (stuck) *stuck = {target, files.last_error()};
        return how;
    };
    LookUp old_there;
    if (entry.had_old) {
        old_there = retries.look_up(aside);
        if (!old_there.there() && !old_there.not_there()) return failed(Restored::no);
    }
    const bool old_aside = old_there.there();
    if (old_aside || !entry.had_old) {
        const LookUp at_target = made_sure(files, retries.look_up(target), target);
        if (!at_target.there() && !at_target.not_there()) return failed(Restored::no);
        if (at_target.there() &&
            !retries.retry([&] { return take_back(files, folder, entry, retries); })) {
            const std::uint32_t error = files.last_error();
            // The same bytes as the old file: whatever stands there, no file is mixed.
            const bool same = old_aside && files.same_contents(target, aside);
            if (stuck) *stuck = {target, error};
            return same ? Restored::whole : Restored::no;
        }
    }
    if (old_aside && !retries.retry([&] { return files.rename_no_replace(aside, target); }))
        return failed(Restored::no);
    return Restored::yes;
}

// The read-only flag was cleared so the old file could be moved; it goes back once nothing
// of the batch's own bears the old file's name any more (attributes are the file's, not a
// name's: clearing them to delete a second name would clear them for the old file too).
Restored restore_read_only(platform::FileSystem& files, const std::wstring& folder,
                           const Entry& entry, RetryBudget& retries, Stuck* stuck) {
    if (!entry.had_old || !has_read_only(entry.old_attributes)) return Restored::yes;
    const std::wstring target = join(folder, entry.target);
    const LookUp now = retries.look_up(target);
    if (now.there() && (has_read_only(now.attributes) || retries.retry([&] {
            return files.set_attributes(target, entry.old_attributes);
        })))
        return Restored::yes;
    if (stuck) *stuck = {target, files.last_error()};
    return Restored::whole;
}

// Writes a list of old files that could not be deleted yet, under a name no list has.
bool write_leftovers(platform::FileSystem& files, const std::wstring& folder,
                     const std::vector<std::wstring>& leftovers, RetryBudget& retries) {
    const std::wstring part = join(folder, kLeftoversBeingWritten);
    if (!remove_file(files, part) || !files.write_file(part, encode_leftovers(leftovers)))
        return false;
    for (int n = 0; n < 1000; ++n) {
        const std::wstring list =
            join(folder, std::wstring(kWorkFolder) + L"\\" + kLeftoversPrefix + std::to_wstring(n));
        const LookUp there = retries.look_up(list);
        if (there.there()) continue;
        if (!there.not_there()) return false;
        if (retries.retry([&] { return files.rename_no_replace(part, list); })) return true;
        if (!retries.look_up(list).there()) return false;
    }
    return false;
}

// Deletes what the lists of leftovers name, one try each (a file a program still runs
// stays for a later start), and every list whose files are all gone.
void delete_leftovers(platform::FileSystem& files, const std::wstring& folder) {
    const std::wstring work = join(folder, kWorkFolder);
    const std::wstring prefix = to_lower_ascii(kLeftoversPrefix);
    const auto listing = files.list(work);
    if (!listing) return;  // the next start tries again
    for (const auto& entry : *listing) {
        if (to_lower_ascii(entry.name).rfind(prefix, 0) != 0 ||
            (entry.attributes & platform::attr::directory))
            continue;
        const std::wstring list = join(work, entry.name);
        const auto text = files.read_file(list);
        const auto leftovers = text ? decode_leftovers(*text) : std::nullopt;
        if (!leftovers) continue;  // kept as it is: nothing is deleted on a guess
        bool all_gone = true;
        for (const auto& leftover : *leftovers)
            if (!remove_file(files, join(folder, leftover))) all_gone = false;
        if (all_gone) (void)remove_file(files, list);
    }
}

// The record goes last, then the work folder (which holds nothing else of ours but lists
// of leftovers and the files they name). Old files that could not be deleted yet are
// listed first, so that later starts delete them.
Ending finish(platform::FileSystem& files, const std::wstring& folder,
              const std::vector<Entry>& entries, const std::wstring& record, RetryBudget& retries,
              Stuck* stuck, const std::vector<std::wstring>& leftovers = {}) {
    if (!leftovers.empty() && !write_leftovers(files, folder, leftovers, retries)) {
        if (stuck) *stuck = {join(folder, leftovers.front()), files.last_error()};
        return Ending::files_whole;
    }
    if (!retries.retry([&] { return remove_file(files, record); })) {
        if (stuck) *stuck = {record, files.last_error()};
        return Ending::files_whole;
    }
    remove_work_folder(files, folder, entries);
    return Ending::done;
}

}  // namespace

std::string encode(const std::vector<Entry>& entries) {
    std::string text = std::string(kHeader) + "\n";
    for (const Entry& e : entries)
        text += "entry\t" + escape(e.staged) + "\t" + escape(e.target) + "\t" + escape(e.fresh) +
                "\t" + escape(e.aside) + "\t" + (e.had_old ? "1" : "0") + "\t" +
                std::to_string(e.old_attributes) + "\t" + (e.moved ? "moved" : "copied") + "\n";
    return text + kEnd + "\n";
}

std::optional<std::vector<Entry>> decode(const std::string& text) {
    auto lines = split(text, '\n');
    // A whole record ends with "end" and a line break, so the last part is empty.
    if (lines.size() < 3 ||
        (lines.front() != kHeader && lines.front() != kHeaderMovedWhereFreshIsStaged &&
         lines.front() != kHeaderWithCopiesOnly) ||
        lines.back() != "" || lines[lines.size() - 2] != kEnd)
        return std::nullopt;
    const bool explicit_placement = lines.front() == kHeader;
    std::vector<Entry> entries;
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
        auto entry = decode_entry(lines[i], explicit_placement);
        if (!entry) return std::nullopt;
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::string encode_leftovers(const std::vector<std::wstring>& paths) {
    std::string text = std::string(kLeftoversHeader) + "\n";
    for (const auto& path : paths) text += "file\t" + escape(path) + "\n";
    return text + kEnd + "\n";
}

std::optional<std::vector<std::wstring>> decode_leftovers(const std::string& text) {
    const auto lines = split(text, '\n');
    if (lines.size() < 3 || lines.front() != kLeftoversHeader || lines.back() != "" ||
        lines[lines.size() - 2] != kEnd)
        return std::nullopt;
    std::vector<std::wstring> paths;
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
        const auto fields = split(lines[i], '\t');
        if (fields.size() != 2 || fields[0] != "file") return std::nullopt;
        auto path = unescape(fields[1]);
        if (!path || !is_safe_relative(*path) || !is_own_file(*path)) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    return paths;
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

bool RetryBudget::retry(const std::function<bool()>& step) { return retry_while(step, true); }

bool RetryBudget::retry_sharing(const std::function<bool()>& step) {
    return retry_while(step, false);
}

bool RetryBudget::ask(const std::function<bool()>& answered) {
    constexpr std::chrono::milliseconds kLongestPause{320};
    for (std::chrono::milliseconds pause{20};; pause = std::min(pause * 2, kLongestPause)) {
        if (answered()) return true;
        if (left_ < pause) return false;
        files_.wait_for_retry(pause);
        left_ -= pause;
    }
}

LookUp RetryBudget::look_up(const std::wstring& path) {
    LookUp answer;
    (void)ask([&] {
        answer = files_.look_up(path);
        return answer.answer != LookUp::Answer::no_answer;
    });
    return answer;
}

std::optional<std::vector<platform::DirEntry>> RetryBudget::list(const std::wstring& folder) {
    std::optional<std::vector<platform::DirEntry>> listing;
    (void)ask([&] { return (listing = files_.list(folder)).has_value(); });
    return listing;
}

std::optional<std::string> RetryBudget::read(const std::wstring& path) {
    std::optional<std::string> text;
    (void)ask([&] {
        text = files_.read_file(path);
        return text.has_value() || platform::not_there(files_.last_error());
    });
    return text;
}

bool RetryBudget::retry_while(const std::function<bool()>& step, bool access_denied_too) {
    constexpr std::chrono::milliseconds kLongestPause{320};
    for (std::chrono::milliseconds pause{20};; pause = std::min(pause * 2, kLongestPause)) {
        if (step()) return true;
        const std::uint32_t error = files_.last_error();
        if (!platform::refused_for_now(error) ||
            (!access_denied_too && error == platform::error::access_denied) || left_ < pause)
            return false;
        files_.wait_for_retry(pause);
        left_ -= pause;
    }
}

Ending undo(platform::FileSystem& files, const std::wstring& folder,
            const std::vector<Entry>& entries, const std::wstring& record, RetryBudget& retries,
            Stuck* stuck) {
    // Every target first, the last placed first; then what is only the batch's own.
    bool mixed = false, whole = true;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const Restored restored = restore_entry(files, folder, *it, retries, stuck);
        mixed = mixed || restored == Restored::no;
        whole = whole && restored == Restored::yes;
    }
    if (mixed) return Ending::files_mixed;
    if (!whole) return Ending::files_whole;
    // A moved entry may have been copied after all (its move could not be): its copy goes too.
    for (const Entry& e : entries) {
        const std::wstring fresh = join(folder, e.fresh);
        if (!retries.retry([&] { return remove_file(files, fresh); })) {
            if (stuck) *stuck = {fresh, files.last_error()};
            return Ending::files_whole;
        }
    }
    for (const Entry& e : entries)
        if (restore_read_only(files, folder, e, retries, stuck) != Restored::yes)
            return Ending::files_whole;
    return finish(files, folder, entries, record, retries, stuck);
}

Ending complete(platform::FileSystem& files, const std::wstring& folder,
                const std::vector<Entry>& entries, const std::wstring& record, RetryBudget& retries,
                Stuck* stuck) {
    std::vector<std::wstring> leftovers;
    for (const Entry& e : entries) {
        if (!retries.retry([&] { return remove_file(files, join(folder, e.aside)); }))
            leftovers.push_back(e.aside);
        // A staged file that differs from the installed one was staged after this batch (its
        // end was interrupted): it is a new update and stays for the next batch. One that
        // cannot be deleted is installed again, unchanged, by the next batch. (A moved staged
        // file is the installed one, unless the move could not be and it was copied.)
        const std::wstring staged = join(folder, e.staged);
        if (retries.look_up(staged).there() && files.same_contents(staged, join(folder, e.target)))
            (void)retries.retry([&] { return remove_file(files, staged); });
        if (!retries.retry([&] { return remove_file(files, join(folder, e.fresh)); }))
            leftovers.push_back(e.fresh);
    }
    return finish(files, folder, entries, record, retries, stuck, leftovers);
}

Ending complete_as_placed(platform::FileSystem& files, const std::wstring& folder,
                          const std::vector<Entry>& entries, const std::wstring& record,
                          RetryBudget& retries, Stuck* stuck) {
    std::vector<std::wstring> leftovers;
    for (const Entry& e : entries)
        if (e.had_old && !retries.retry([&] { return files.remove(join(folder, e.aside)); }))
            leftovers.push_back(e.aside);
    return finish(files, folder, entries, record, retries, stuck, leftovers);
}

Recovery recover(platform::FileSystem& files, const std::wstring& folder, Recovered* ended_as,
                 Stuck* stuck) {
    RetryBudget retries(files);
    const std::wstring work = join(folder, kWorkFolder);
    if (folder_surely_missing(files, retries.look_up(work), work)) return Recovery::clear;

    // The records are asked for by name, whether or not the work folder answered: a record
    // that cannot be read or ruled out may be a prepared one, with the files mixed.
    const std::wstring committed = join(folder, kRecordCommitted);
    const std::wstring prepared = join(folder, kRecordPrepared);
    bool record_left = false;
    for (const std::wstring& record : {committed, prepared}) {
        const bool is_prepared = record == prepared;
        const LookUp there = retries.look_up(record);
        if (surely_not_there(files, there, record)) continue;
        // Said to be missing, yet the name is taken: a cache of names found missing, which the
        // read may meet too. Only a record read whole tells anything then.
        const auto text = there.there() || there.not_there() ? retries.read(record) : std::nullopt;
        if (!text && there.there() && platform::not_there(files.last_error())) continue;  // gone
        if (text && text->empty()) {  // made to look, and kept by a power cut
            (void)remove_file(files, record);
            continue;
        }
        const auto entries = text ? decode(*text) : std::nullopt;
        // A record that cannot be read is kept: without it nothing can be put right, and a
        // new batch would only mix more files in. A committed one has every new file in
        // place; a prepared one may have any.
        if (!entries) {
            if (stuck) *stuck = {record, text ? 0 : files.last_error()};
            if (is_prepared) return Recovery::unfinished;
            record_left = true;
            continue;
        }
        const Ending ending = is_prepared
                                  ? undo(files, folder, *entries, record, retries, stuck)
                                  : complete(files, folder, *entries, record, retries, stuck);
        if (ending == Ending::files_mixed) return Recovery::unfinished;
        if (ending == Ending::files_whole) return Recovery::pending;
        if (ended_as) *ended_as = is_prepared ? Recovered::undone : Recovered::completed;
    }
    if (record_left) return Recovery::pending;
    // Records still being written when a run ended: no change had been made for them yet.
    (void)remove_file(files, join(folder, kRecordBeingWritten));
    (void)remove_file(files, join(folder, kLeftoversBeingWritten));
    delete_leftovers(files, folder);
    // Folders for the copies that an ended batch could not remove (empty once it ended), and
    // names made to look that a power cut kept.
    if (const auto listing = files.list(work)) {
        for (const auto& entry : *listing) {
            if (entry.attributes & platform::attr::directory)
                (void)files.remove_directory(join(work, entry.name));
            else if (is_look_left(entry.name))
                (void)remove_file(files, join(work, entry.name));
        }
    }
    (void)files.remove_directory(work);
    return Recovery::clear;
}

std::wstring stamp_text(std::uint64_t stamp) {
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text(16, L'0');
    for (int i = 15; i >= 0; --i, stamp >>= 4)
        text[static_cast<std::size_t>(i)] = digits[stamp & 15];
    return text;
}

namespace {
// Where making the name was refused because the user may not make files there, nothing more
// can be learnt: the look-up's answer stands.
bool may_not_make(const LookUp& made) {
    return !made.there() && !made.not_there() && made.error == platform::error::access_denied;
}
}  // namespace

LookUp made_sure(platform::FileSystem& files, const LookUp& asked, const std::wstring& path) {
    if (!asked.not_there()) return asked;
    const LookUp made = files.look_up_by_making(path);
    if (made.not_there() || may_not_make(made)) return asked;
    return made;  // taken after all (what it is, is not known), or no answer
}

bool surely_not_there(platform::FileSystem& files, const LookUp& asked, const std::wstring& path) {
    return made_sure(files, asked, path).not_there();
}

bool folder_surely_missing(platform::FileSystem& files, const LookUp& asked,
                           const std::wstring& folder) {
    if (!asked.not_there()) return false;
    const LookUp made = files.look_up_by_making(
        join(folder, kLookPrefix + stamp_text(files.unique_stamp()) + kLookSuffix));
    return (made.not_there() && made.error == platform::error::path_not_found) ||
           may_not_make(made);
}

bool batch_may_be_half_way(platform::FileSystem& files, const std::wstring& folder,
                           RetryBudget& retries, Stuck* stuck) {
    const std::wstring prepared = join(folder, kRecordPrepared);
    const LookUp there = retries.look_up(prepared);
    if (there.not_there()) return false;
    if (!there.there() && stuck) *stuck = {prepared, files.last_error()};
    return true;
}

}  // namespace korvel::update::install
