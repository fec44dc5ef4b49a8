#!/usr/bin/env bash
# Benchmarks of the real launcher under wine64: start-up against a one-window program,
# hand-over latency, CPU and memory while waiting, and handles and GDI objects over
# 10,000 ticks. Prints figures; asserts nothing.   scripts/bench.sh [runs] [ticks]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
ticks=${2:-10000}
b=${KORVEL_BUILD_DIR:-build/win64}
if [ -z "${KORVEL_BUILD_DIR:-}" ]; then
  cmake --preset win64 >/dev/null
fi
cmake --build "$b" --target Korvel Mercat korvel_bench_floor korvel_handover_bench \
  korvel_tick_bench korvel_marked korvel_bench_floor_marked korvel_startup_bench korvel_log_bench >/dev/null
echo "== where start-up goes: a copy of Korvel.exe that records marks (medians of $runs runs)"
tests/wine/run.sh "$b/bench/korvel_startup_bench.exe" "$b/bench/korvel_marked.exe" \
  "$b/tests/e2e/Mercat.exe" "$b/bench/korvel_bench_floor_marked.exe" "$runs"
echo "== Korvel.exe from outside (medians of $runs runs)"
tests/wine/run.sh "$b/bench/korvel_handover_bench.exe" "$b/Korvel.exe" "$b/tests/e2e/Mercat.exe" \
  "$b/bench/korvel_bench_floor.exe" "$runs"
echo "== the wait's per-tick work in-process ($ticks ticks)"
tests/wine/run.sh "$b/bench/korvel_tick_bench.exe" "$ticks"
echo "== the support log's cost to the start"
tests/wine/run.sh "$b/bench/korvel_log_bench.exe"

# wine reports no CPU times of another process: measure the launcher's Linux process (and
# the shared wineserver, which handles its timer and messages) over a 10-second wait.
echo "== CPU and peak memory during a 10 s wait with no signal (Linux side)"
source tests/wine/env.sh
folder="$WINEPREFIX/drive_c/Korvel bench cpu"
mkdir -p "$folder"
cp "$b/Korvel.exe" "$b/tests/e2e/Mercat.exe" "$folder/"
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
( cd "$folder" && KORVEL_STANDIN_PLAN=sleep:14000,mutex:1000 KORVEL_STANDIN_RECORD='C:\korvel-bench-cpu.txt' \
    "$KORVEL_WINE64" Korvel.exe >/dev/null 2>&1 </dev/null ) &
sleep 2
# This prefix's processes only (other prefixes may be running on the machine).
ours() {
  for p in $(pgrep -f "$1"); do
    case "$(readlink "/proc/$p/exe" 2>/dev/null)" in */wine64*) ;; *) continue ;; esac
    if tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -x "WINEPREFIX=$WINEPREFIX" >/dev/null; then
      echo "$p"
    fi
  done 2>/dev/null
  return 0
}
pid=$(ours 'Korvel\.exe' | sed -n 1p)
server_dir=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
server=""
for p in $(pgrep wineserver); do
  if [ "$(basename "$(readlink "/proc/$p/cwd")")" = "$server_dir" ]; then server=$p; fi
done
hz=$(getconf CLK_TCK)
k0=$(ticks_of "$pid"); s0=$(ticks_of "$server"); t0=$(date +%s.%N)
sleep 10
k1=$(ticks_of "$pid"); s1=$(ticks_of "$server"); t1=$(date +%s.%N)
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
awk -v k="$((k1 - k0))" -v s="$((s1 - s0))" -v hz="$hz" -v t0="$t0" -v t1="$t1" -v hwm="$hwm" 'BEGIN {
  wall = t1 - t0
  printf "launcher CPU:   %.2f %% of one core over %.1f s\n", 100 * k / hz / wall, wall
  printf "wineserver CPU: %.2f %% of one core (shared, serves the launcher'"'"'s timer)\n", 100 * s / hz / wall
  printf "launcher peak resident memory (VmHWM): %.1f MiB\n", hwm / 1024
}'
wait
