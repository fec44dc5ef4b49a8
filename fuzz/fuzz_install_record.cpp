// The update installer's batch record, read back by the next start after an interrupted
// update. Any text is either rejected or read as entries that name files below the program
// folder only, as the system resolves them; an accepted record, written out again, reads
// back the same. Entries made up from the input go through the writer and the reader.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "update/install_batch.h"

namespace {

using korvel::fuzz::check;
using korvel::update::install::decode;
using korvel::update::install::encode;
using korvel::update::install::Entry;

bool same(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].staged != b[i].staged || a[i].target != b[i].target || a[i].fresh != b[i].fresh ||
            a[i].aside != b[i].aside || a[i].had_old != b[i].had_old ||
            a[i].old_attributes != b[i].old_attributes || a[i].moved != b[i].moved)
            return false;
    return true;
}

// Where the system, handed "<program folder>\<path>", acts, worked out the way it
// resolves a path rather than the way the reader checks one: separators either way and
// runs of them count once, "." stays, ".." goes up, a name loses the dots and blanks it
// ends in. A name of dots and blanks only may come out as "." or ".." depending on the
// layer, so it counts as "..". Texts are 16-bit and end at the first zero, and ":" names a
// drive or a stream, so a path holding either is not resolved at all.
struct Resolved {
    bool below = false;      // names something inside the program folder, not the folder
    bool canonical = false;  // and every name in it stays as written
};

Resolved resolve(const std::wstring& path) {
    for (const wchar_t c : path)
        if (c == L'\0' || static_cast<std::uint32_t>(c) > 0xFFFF || c == L':') return {};
    int depth = 0;
    bool canonical = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find_first_of(L"\\/", start);
        const std::wstring name = path.substr(start, end - start);
        const std::size_t kept = name.find_last_not_of(L". ");
        if (name.empty() || name == L".") {
            canonical = false;
        } else if (kept == std::wstring::npos) {
            canonical = false;
            if (--depth < 0) return {};
        } else {
            canonical = canonical && kept + 1 == name.size();
            ++depth;
        }
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    return {depth > 0, canonical && depth > 0};
}

bool all_below_the_folder(const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
        for (const std::wstring* path : {&e.staged, &e.target, &e.fresh, &e.aside})
            if (!resolve(*path).below) return false;
    return true;
}

bool all_canonical(const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
        for (const std::wstring* path : {&e.staged, &e.target, &e.fresh, &e.aside})
            if (!resolve(*path).canonical) return false;
    return true;
}

void read_any_text(const std::string& text) {
    const auto entries = decode(text);
    if (!entries) return;
    check(all_below_the_folder(*entries));
    const std::string again = encode(*entries);
    const auto back = decode(again);
    check(back && same(*back, *entries));
    check(encode(*back) == again);
}

void write_then_read(FuzzedDataProvider& input) {
    std::vector<Entry> entries(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (Entry& e : entries) {
        e.staged = korvel::fuzz::consume_text(input, 40);
        e.target = korvel::fuzz::consume_text(input, 40);
        e.fresh = korvel::fuzz::consume_text(input, 40);
        e.aside = korvel::fuzz::consume_text(input, 40);
        e.had_old = input.ConsumeBool();
        e.old_attributes = input.ConsumeIntegral<std::uint32_t>();
        e.moved = input.ConsumeBool();  // read back wrong, a recovery takes moved files for copies
    }
    const auto back = decode(encode(entries));
    // What the writer wrote is read back whole when every path is a plain one below the
    // folder, and is never read back when a path would lead elsewhere.
    if (all_canonical(entries)) check(back.has_value());
    if (back) check(all_below_the_folder(entries) && same(*back, entries));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        FuzzedDataProvider input(data + 1, size - 1);
        write_then_read(input);
    } else {
        read_any_text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    }
    return 0;
}
