// The accounting program's command line built from arbitrary switch values: at most 149
// characters, beginning "Mercat.exe V=Korvel", the switches in the order V, U, P, /C.
#include "fuzz/command_line_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    korvel::handover::Switches switches;
    switches.c = input.ConsumeBool();
    switches.u = korvel::fuzz::consume_text(input, 400);
    switches.p = korvel::fuzz::consume_text(input, 400);
    korvel::fuzz::check_command_line(korvel::handover::build_command_line(switches), switches);
    return 0;
}
