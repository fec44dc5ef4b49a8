#!/usr/bin/env bash
# Benchmarks of the real launcher under wine: start-up against a one-window program,
# hand-over latency, CPU and memory while waiting, and handles and GDI objects over
# 10,000 ticks. Prints figures; asserts nothing.   scripts/bench.sh [runs] [ticks]
#
# The 64-bit build, and the shipped 32-bit one where this machine runs 32-bit code: the
# start-up of both, then side by side. KORVEL_BUILD_DIR measures one build folder only.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
ticks=${2:-10000}
if [ -n "${KORVEL_BUILD_DIR:-}" ]; then
  builds=("$KORVEL_BUILD_DIR")
else
  builds=(build/win64)
  if why_not=$(tests/wine/runs-32bit.sh); then
    builds+=(build/win32)
  else
    echo "== the shipped 32-bit build is not measured: $why_not"
  fi
fi
for b in "${builds[@]}"; do
  case $(basename "$b") in win32) preset=win32 ;; *) preset=win64 ;; esac
  [ -n "${KORVEL_BUILD_DIR:-}" ] || cmake --preset "$preset" >/dev/null
  cmake --build "$b" --target Korvel Mercat korvel_bench_floor korvel_handover_bench \
    korvel_tick_bench korvel_marked korvel_bench_floor_marked korvel_startup_bench korvel_log_bench >/dev/null
done

for b in "${builds[@]}"; do
  echo "== $b: where start-up goes: a copy of Korvel.exe that records marks (medians of $runs runs)"
  tests/wine/run.sh "$b/bench/korvel_startup_bench.exe" "$b/bench/korvel_marked.exe" \
    "$b/tests/e2e/Mercat.exe" "$b/bench/korvel_bench_floor_marked.exe" "$runs" | tee "$b/bench-startup.txt"
  echo "== $b: Korvel.exe from outside (medians of $runs runs)"
  tests/wine/run.sh "$b/bench/korvel_handover_bench.exe" "$b/Korvel.exe" "$b/tests/e2e/Mercat.exe" \
    "$b/bench/korvel_bench_floor.exe" "$runs"
done
if [ ${#builds[@]} -gt 1 ]; then
  echo "== start-up side by side (medians of $runs runs; the floor is the same one-window program built alike)"
  printf '%-14s %16s %10s %7s %18s %12s\n' build "first paint ms" "floor ms" ratio "peak WS MiB" "floor MiB"
  for b in "${builds[@]}"; do
    paint=$(grep '^first paint seen from outside:' "$b/bench-startup.txt" || true)
    peak=$(grep '^peak working set at exit:' "$b/bench-startup.txt" || true)
    printf '%-14s %16s %10s %7s %18s %12s\n' "$(basename "$b")" \
      "$(sed -E 's/.*outside: ([0-9.]+) ms.*/\1/' <<<"$paint")" \
      "$(sed -E 's/.*floor ([0-9.]+) ms.*/\1/' <<<"$paint")" \
      "$(sed -E 's/.*ratio ([0-9.]+).*/\1/' <<<"$paint")" \
      "$(sed -E 's/.*exit: ([0-9.]+) MiB.*/\1/' <<<"$peak")" \
      "$(sed -E 's/.*floor ([0-9.]+) MiB.*/\1/' <<<"$peak")"
  done
fi

b=${builds[0]}
echo "== $b: the wait's per-tick work in-process ($ticks ticks)"
tests/wine/run.sh "$b/bench/korvel_tick_bench.exe" "$ticks"
echo "== $b: the support log's cost to the start"
tests/wine/run.sh "$b/bench/korvel_log_bench.exe"

# wine reports no CPU times of another process: measure the launcher's Linux process (and
# the shared wineserver, which handles its timer and messages) over a 10-second wait.
echo "== $b: CPU and peak memory during a 10 s wait with no signal (Linux side)"
source tests/wine/env.sh
folder="$WINEPREFIX/drive_c/Korvel bench cpu"
mkdir -p "$folder"
cp "$b/Korvel.exe" "$b/tests/e2e/Mercat.exe" "$folder/"
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
( cd "$folder" && KORVEL_STANDIN_PLAN=sleep:14000,mutex:1000 KORVEL_STANDIN_RECORD='C:\korvel-bench-cpu.txt' \
    "$(korvel_loader_for "$folder/Korvel.exe")" Korvel.exe >/dev/null 2>&1 </dev/null ) &
sleep 2
# This prefix's processes only (other prefixes may be running on the machine).
ours() {
  for p in $(pgrep -f "$1"); do
    case "$(readlink "/proc/$p/exe" 2>/dev/null)" in */wine64* | */wine) ;; *) continue ;; esac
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
