// A stand-in program for the process-start tests: records, as UTF-8 lines, the command
// line it got, its own path and its current directory into the file that the variable
// KORVEL_ECHO_OUT names. The record appears whole (written aside, then renamed). Then it
// waits until the event KORVEL_ECHO_WAIT_FOR names is set (at most 60 s) and ends with
// KORVEL_ECHO_EXIT_CODE, when those are set.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/win32/text_conversion.h"

namespace {

using korvel::win32::to_utf8;

std::wstring text_of(DWORD (*get)(wchar_t*, DWORD)) {
    std::vector<wchar_t> buffer(32768);
    const DWORD n = get(buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::wstring(buffer.data(), n);
}

}  // namespace

int main() {
    std::vector<wchar_t> out(32768);
    if (!GetEnvironmentVariableW(L"KORVEL_ECHO_OUT", out.data(), static_cast<DWORD>(out.size())))
        return 2;
    const std::wstring target = out.data();
    const std::wstring part = target + L".part";

    const std::string record =
        to_utf8(GetCommandLineW()) + "\n" +
        to_utf8(text_of([](wchar_t* b, DWORD n) { return GetModuleFileNameW(nullptr, b, n); })) +
        "\n" + to_utf8(text_of([](wchar_t* b, DWORD n) { return GetCurrentDirectoryW(n, b); })) + "\n";

    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok) return 4;
    if (!MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 5;
    const auto number = [](const wchar_t* name) {
        wchar_t value[16] = L"";
        return GetEnvironmentVariableW(name, value, 16) ? std::wcstoul(value, nullptr, 10) : 0ul;
    };
    wchar_t event_name[MAX_PATH] = L"";
    if (GetEnvironmentVariableW(L"KORVEL_ECHO_WAIT_FOR", event_name, MAX_PATH)) {
        const HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, event_name);
        if (!event) return 6;
        (void)WaitForSingleObject(event, 60000);
        CloseHandle(event);
    }
    return static_cast<int>(number(L"KORVEL_ECHO_EXIT_CODE"));
}
