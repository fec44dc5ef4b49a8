#!/usr/bin/env bash
# Installs what the build needs (Debian packages), builds every preset and runs every
# test: host unit tests, then the Windows and end-to-end tests under wine64 + Xvfb.
# The 32-bit launcher is built and inspected, never run (this kernel runs no 32-bit code).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
          wine64 xvfb xauth x11-utils fonts-wine x11-apps imagemagick)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing: ${missing[*]}"
  sudo_cmd=(); [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

jobs=$(nproc)
summary=()
run_ctest() {  # preset
  local log="build/ctest-$1.log" status=0
  ctest --preset "$1" 2>&1 | tee "$log" || status=$?
  summary+=("$(grep -E 'tests passed|tests failed' "$log" | tail -1 | sed "s/^/$1: /")")
  return $status
}

echo "== host: logic and unit tests (ASan + UBSan)"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
host_status=0; run_ctest host || host_status=$?

echo "== win64: Korvel.exe, Windows tests, end-to-end tests under wine64"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"
win_status=0; run_ctest win64 || win_status=$?
tests/wine/prefix.sh stop >/dev/null 2>&1 || true

echo "== win32: the shipped 32-bit Korvel.exe (built and inspected, not run)"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

echo "== fuzz: each libFuzzer target for 5 s (clang, ASan + UBSan; scripts/fuzz.sh runs them long)"
fuzz_status=0
scripts/fuzz.sh 5 || fuzz_status=$?

echo "== the executables are GUI programs importing only DLLs that Windows ships"
check_status=0
scripts/check-exe.sh x86_64-w64-mingw32-objdump build/win64/Korvel.exe || check_status=1
scripts/check-exe.sh i686-w64-mingw32-objdump build/win32/Korvel.exe || check_status=1

echo "== summary"
printf '%s\n' "${summary[@]}"
[ $check_status -eq 0 ] && echo "executables: checked" || echo "executables: FAILED"
[ $fuzz_status -eq 0 ] && echo "fuzz: no failure" || echo "fuzz: FAILED (see build/fuzz/logs)"
[ $host_status -eq 0 ] && [ $win_status -eq 0 ] && [ $check_status -eq 0 ] && [ $fuzz_status -eq 0 ]
