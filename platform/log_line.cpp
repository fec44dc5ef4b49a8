/*
 * Builds the text of one log line, tells by size when the log is set aside, and supplies the log
 * that discards everything.
 */
#include "platform/log_line.h"

#include "platform/log.h"

namespace korvel::platform {

namespace {

class NoLog final : public Log {
public:
    void open_in(const std::wstring&) override {}
    void write(const std::wstring&) override {}
    std::uint64_t elapsed_ms() override { return 0; }
};

// `value` in at least `width` digits, zeros in front.
std::wstring digits(long value, std::size_t width) {
    // A value wider than `width` is kept whole: in width 3, 7 gives 007 and 1234 stays 1234.
    std::wstring text = std::to_wstring(value);
    return text.size() < width ? std::wstring(width - text.size(), L'0') + text : text;
}

}  // namespace

Log& no_log() {
    static NoLog log;
    return log;
}

std::wstring format_log_line(const LocalTime& t, std::uint32_t process_id,
                             const std::wstring& text) {
    std::wstring line = digits(t.year, 4) + L"-" + digits(t.month, 2) + L"-" + digits(t.day, 2) +
                        L" " + digits(t.hour, 2) + L":" + digits(t.minute, 2) + L":" +
                        digits(t.second, 2) + L"." + digits(t.millisecond, 3) + L" [" +
                        std::to_wstring(process_id) + L"] ";
    line.reserve(line.size() + text.size() + 2);
    // One blank for each control character, so a CR LF inside the text leaves two.
    for (const wchar_t c : text) line += (c < 0x20 || c == 0x7f) ? L' ' : c;
    return line + L"\r\n";
}

// The bound itself counts: 1048576 bytes rotate, 1048575 do not.
bool log_needs_rotation(std::uint64_t size) { return size >= kLogBound; }

}  // namespace korvel::platform
