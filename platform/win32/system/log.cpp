#include "platform/win32/system/log.h"

#include "platform/log_line.h"
#include "platform/win32/text_conversion.h"

namespace korvel::win32 {

namespace {

// Lines kept before the log is opened; a run writes a handful there.
constexpr std::size_t kPendingLimit = 256;

bool is_folder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring temp_folder() {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) return {};
    std::wstring folder(buffer, n);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

std::uint64_t as_ms(const FILETIME& t) {
    return ((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime) / 10000;
}

// A log grown to its bound becomes the old log (replacing it). A rename that finds no file
// (another launcher has just done it) or fails (the log is open elsewhere) leaves the log
// to be appended to: bounded a little later, but never silent.
void set_aside_if_full(const std::wstring& folder, const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return;
    if (!platform::log_needs_rotation((std::uint64_t{data.nFileSizeHigh} << 32) |
                                      data.nFileSizeLow))
        return;
    (void)MoveFileExW(path.c_str(), (folder + L"\\" + platform::kOldLogName).c_str(),
                      MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

Win32Log::Win32Log() : process_id_(GetCurrentProcessId()), made_ms_(GetTickCount64()) {
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t start = as_ms(created), at = as_ms(now);
    started_ms_ago_ = at > start ? at - start : 0;
}

void Win32Log::open_in(const std::wstring& settings_folder) {
    if (opened_) return;
    opened_ = true;
    const std::wstring folder = is_folder(settings_folder) ? settings_folder : temp_folder();
    if (folder.empty()) return;
    const std::wstring path = folder + L"\\" + platform::kLogName;

    turn_.reset(CreateMutexW(nullptr, FALSE, platform::kLogTurnMutex));
    {
        const Turn turn(*this);
        // Without the turn, the size seen could belong to a log that another launcher is
        // setting aside this moment: append rather than rename.
        if (turn.ours()) set_aside_if_full(folder, path);
        // Append-only access: every write lands at the end. Others may read and write it,
        // but not rename it while this one is open: the lines of a launcher still running
        // never end up in the old log.
        file_.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    if (file_) path_ = path;
    for (const auto& line : pending_) append(line);
    pending_.clear();
    pending_.shrink_to_fit();
}

void Win32Log::write(const std::wstring& text) { write(std::vector<std::wstring>{text}); }

void Win32Log::write(const std::vector<std::wstring>& lines) {
    if (opened_ && !file_) return;  // not written, and nothing else changes
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const platform::LocalTime time{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                                   now.wMinute, now.wSecond, now.wMilliseconds};
    std::string block;
    for (const auto& text : lines) {
        std::string line = to_utf8(platform::format_log_line(time, process_id_, text));
        if (!opened_) {
            if (pending_.size() < kPendingLimit) pending_.push_back(std::move(line));
            continue;
        }
        block += line;
    }
    append(block);  // whole lines in one turn
}

Win32Log::Turn::Turn(Win32Log& log) : log_(log) {
    if (!log_.turn_) return;
    const DWORD waited = WaitForSingleObject(log_.turn_.get(), platform::kLogTurnWaitMs);
    // Abandoned: a launcher ended during its turn; the files are as it left them.
    ours_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    // One that holds it for good would cost every line the whole wait: wait no more.
    if (waited == WAIT_TIMEOUT) log_.turn_.reset();
}

Win32Log::Turn::~Turn() {
    if (ours_) (void)ReleaseMutex(log_.turn_.get());
}

void Win32Log::append(const std::string& line) {
    if (!file_ || line.empty()) return;
    // Each line in its turn too: an append from another process that is not atomic (wine
    // finds the end, then writes there) would otherwise overwrite a line at the same end.
    const Turn turn(*this);
    DWORD written = 0;
    // One write per call; a full disk or a lost file loses its lines, nothing more.
    (void)WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::uint64_t Win32Log::elapsed_ms() { return started_ms_ago_ + (GetTickCount64() - made_ms_); }

}  // namespace korvel::win32
