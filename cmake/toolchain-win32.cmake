# The shipped 32-bit launcher. Its tests run under Debian's 32-bit wine as WoW64 in the
# project's test prefix (tests/wine/run.sh picks the loader from the program's PE header).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KORVEL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
