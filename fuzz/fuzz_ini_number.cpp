// Whole numbers in INI values against a reference in 128-bit arithmetic
// (ini_number_reference.h).
#include <cstdint>

#include "config/ini_number.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/ini_number_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = korvel::fuzz::text(data, size);
    korvel::fuzz::check(korvel::config::parse_number(text) ==
                        korvel::fuzz::ini_number_reference(text));
    return 0;
}
