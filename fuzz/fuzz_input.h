#pragma once
// Turning libFuzzer's bytes into what the launcher reads, and the fuzz targets' own check.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::fuzz {

// A violated invariant stops the run where it happened; libFuzzer keeps the input.
inline void check(bool holds) {
    if (!holds) __builtin_trap();
}

// Windows texts are UTF-16. The first byte picks the reading of the rest: even, one byte
// per character (quick to reach every ASCII case); odd, two bytes per code unit, little
// end first (every code unit, lone surrogates included).
inline std::wstring text(const std::uint8_t* data, std::size_t size) {
    std::wstring out;
    if (size == 0) return out;
    const bool wide = (data[0] & 1) != 0;
    if (!wide) {
        for (std::size_t i = 1; i < size; ++i) out += static_cast<wchar_t>(data[i]);
        return out;
    }
    for (std::size_t i = 1; i + 1 < size; i += 2)
        out += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    return out;
}

inline std::wstring text(const std::string& bytes) {
    return text(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// One text of at most `max_bytes` input bytes, read as above.
inline std::wstring consume_text(FuzzedDataProvider& input, std::size_t max_bytes) {
    return text(input.ConsumeRandomLengthString(max_bytes));
}

}  // namespace korvel::fuzz
