#pragma once
// Calls a Win32 function that fills a caller's text buffer and, when the buffer is too
// small, reports the size it needs (terminator included): the buffer grows until the
// whole text fits, so no result is cut to MAX_PATH.
#include <windows.h>

#include <optional>
#include <string>

namespace korvel::win32 {

// `fill(buffer, size)` returns the text's length on success, the needed size when the
// buffer is too small, and 0 on failure.
template <typename Fill>
std::optional<std::wstring> grow_buffer(Fill fill) {
    std::wstring buffer(MAX_PATH, L'\0');
    // A few rounds cover a text that grows between calls; the limit stops a runaway.
    for (int round = 0; round < 8; ++round) {
        const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n);
    }
    return std::nullopt;
}

}  // namespace korvel::win32
