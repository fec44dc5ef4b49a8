# The shipped 32-bit launcher. This kernel runs no 32-bit code, so nothing is run.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KORVEL_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
