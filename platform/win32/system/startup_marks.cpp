// Kept alone in its file: a program that defines startup_mark itself (the benchmark's copy
// of the launcher) then never pulls this one out of the library.
#include "platform/win32/system/startup_marks.h"

namespace korvel::win32 {

void startup_mark(const char*) {}

}  // namespace korvel::win32
