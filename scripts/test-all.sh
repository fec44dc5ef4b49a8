#!/usr/bin/env bash
# Installs what the build needs (scripts/install-deps.sh), builds every preset and runs every
# test: host unit tests; the Windows and end-to-end tests of the 64-bit build under wine64
# and of the shipped 32-bit build under 32-bit wine (WoW64), both in the one test prefix;
# the fuzz targets briefly; the executables' imports, read from the files on any machine and
# held to the oldest supported Windows; the release (reproducible, signed, and started where
# 32-bit code runs).
# A machine that cannot run 32-bit code (checked with a tiny 32-bit program) skips only
# the 32-bit lane and says so in the summary.
# The test display and the wine server that the lanes start are ended at the end; any that
# were up before (the caller's, KORVEL_DISPLAY) are left running.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

# shellcheck source=../tests/wine/env.sh
source tests/wine/env.sh
wine_had=$(tests/wine/prefix.sh running 2>/dev/null || true)
end_wine() {
  local ours
  ours=$(korvel_started_since "$wine_had")
  # shellcheck disable=SC2086 # one word each
  [ -z "$ours" ] || tests/wine/prefix.sh stop $ours >/dev/null 2>&1 || true
}
trap end_wine EXIT

scripts/install-deps.sh

jobs=${KORVEL_JOBS:-$(nproc)}
summary=()
run_ctest() {  # preset
  local log="build/ctest-$1.log" status=0 result took
  ctest --preset "$1" 2>&1 | tee "$log" || status=$?
  result=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
  took=$(grep -oE 'Total Test time \(real\) = +[0-9.]+ sec' "$log" | grep -oE '[0-9.]+ sec' || true)
  summary+=("$1: ${result:-no result (see $log)}${took:+, $took}")
  [ -n "$result" ] || status=1
  return $status
}

echo "== layers: every include of the product points down"
layers_status=0
scripts/check-layers.sh || layers_status=1

echo "== host: logic and unit tests (ASan + UBSan)"
cmake --preset host >/dev/null
cmake --build --preset host -j "$jobs"
host_status=0; run_ctest host || host_status=$?

echo "== win64: Korvel.exe, Windows tests, end-to-end tests under wine64"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j "$jobs"

# The lanes mostly wait on wine, so what no lane needs yet is built meanwhile, at the lowest
# priority: the 32-bit build, then the fuzz targets (built and run), then the release check
# (two release builds; it starts the release exe in a wine prefix and display of its own).
for part in win32-build fuzz release; do rm -f "build/$part.status"; done
cmake --preset win32 >/dev/null
(
  nice -n 19 cmake --build --preset win32 -j "$jobs" >build/build-win32.log 2>&1
  echo $? >build/win32-build.status
  nice -n 19 scripts/fuzz.sh 5 >build/fuzz.log 2>&1
  echo $? >build/fuzz.status
  nice -n 19 scripts/check-release.sh >build/check-release.log 2>&1
  echo $? >build/release.status
) </dev/null &
background=$!
# Waits for a part of the background work; prints its status.
wait_for() {  # part
  while [ ! -f "build/$1.status" ] && kill -0 "$background" 2>/dev/null; do sleep 2; done
  cat "build/$1.status" 2>/dev/null || echo 1
}

win64_status=0; run_ctest win64 || win64_status=$?

echo "== win32: the shipped 32-bit Korvel.exe, Windows tests, end-to-end tests under 32-bit wine"
win32_status=$(wait_for win32-build)
if [ "$win32_status" -ne 0 ]; then
  tail -n 30 build/build-win32.log
  summary+=("win32: the build FAILED (see build/build-win32.log)")
elif why_not=$(tests/wine/runs-32bit.sh); then
  run_ctest win32 || win32_status=$?
else
  summary+=("win32: NOT RUN: $why_not")
  echo "${summary[-1]}"
fi
end_wine

echo "== fuzz: each libFuzzer target for 5 s (clang, ASan + UBSan; scripts/fuzz.sh runs them long)"
fuzz_status=$(wait_for fuzz)
cat build/fuzz.log

echo "== the executables are GUI programs importing only DLLs that Windows ships, and wine's DLLs export all they import;"
echo "   every function they import is in the oldest supported Windows, and each one they use is in the table"
check_status=0
scripts/check-exe.sh x86_64-w64-mingw32-objdump build/win64/Korvel.exe || check_status=1
scripts/check-exe.sh i686-w64-mingw32-objdump build/win32/Korvel.exe || check_status=1
scripts/check-imports.sh build/win32/Korvel.exe build/win64/Korvel.exe || check_status=1
scripts/check-oldest-windows.sh build/win32/Korvel.exe build/win64/Korvel.exe || check_status=1

echo "== release: two builds compared byte for byte, signing checked, the release exe started"
release_status=$(wait_for release)
wait "$background" || true
cat build/check-release.log

echo "== summary"
printf '%s\n' "${summary[@]}"
[ $layers_status -eq 0 ] && echo "layers: checked" || echo "layers: FAILED (an include points up)"
[ $check_status -eq 0 ] && echo "executables: checked" || echo "executables: FAILED"
[ $fuzz_status -eq 0 ] && echo "fuzz: no failure" || echo "fuzz: FAILED (see build/fuzz/logs)"
[ $release_status -eq 0 ] && echo "release: reproducible, signature verified, tampering detected" ||
  echo "release: FAILED (see build/check-release.log)"
grep -E '^release exe: ' build/check-release.log || echo "release exe: NOT STARTED (see build/check-release.log)"
echo "test command: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
[ $host_status -eq 0 ] && [ $win64_status -eq 0 ] && [ $win32_status -eq 0 ] &&
  [ $check_status -eq 0 ] && [ $fuzz_status -eq 0 ] && [ $release_status -eq 0 ] &&
  [ $layers_status -eq 0 ]
