#pragma once
// Named points on the way from the program's start to its first paint, for the start-up
// benchmark's breakdown. The launcher's own build records nothing (startup_marks.cpp);
// the benchmark links its own recording definition into a copy of the launcher.
namespace korvel::win32 {

void startup_mark(const char* step);

}  // namespace korvel::win32
