#pragma once
// GDI objects alive in this process, as their owners (unique_any.h) created and freed them:
// the system's own count is not available under wine. Read by the benchmarks.

namespace korvel::win32 {

inline long gdi_objects_alive = 0;

}  // namespace korvel::win32
