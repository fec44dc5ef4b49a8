#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a while, one after the other
# (the cores are shared), then prints what each did: executions, time, corpus, crashes.
#
#   scripts/fuzz.sh [seconds per target] [target ...]     default: 15 s, every target
#
# KORVEL_FUZZ_RUNS=N   stop each target after N executions instead (the time still caps it)
# KORVEL_FUZZ_BUILD    build folder (default build/fuzz)
#
# Each target starts from its seeds in fuzz/corpus/<target>/ (only read) and keeps what it
# learns in <build>/corpus/<target>/, so later runs go on from there. A crash leaves its
# input in <build>/crashes/ (each target's output is in <build>/logs/); replay it with
# <build>/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
[ $# -gt 0 ] && shift
build=${KORVEL_FUZZ_BUILD:-build/fuzz}
all_targets=(fuzz_switch_lookup fuzz_command_line fuzz_ini_number fuzz_install_record
             fuzz_font_keys fuzz_settings_road fuzz_gif_blocks)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

cmake --preset fuzz -B "$build" >/dev/null
if ! cmake --build "$build" -j 2 --target "${targets[@]}" >"$build/fuzz-build.log" 2>&1; then
  tail -40 "$build/fuzz-build.log"
  exit 1
fi

runs_flag=()
[ -n "${KORVEL_FUZZ_RUNS:-}" ] && runs_flag=(-runs="$KORVEL_FUZZ_RUNS")
mkdir -p "$build/crashes" "$build/logs"
failed=0
printf '%-22s %12s %8s %8s %8s %s\n' target executions seconds corpus coverage crashes
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  seeds="fuzz/corpus/$target"
  mkdir -p "$work" "$seeds"
  log="$build/logs/$target.log"
  start=$(date +%s%N)
  status=0
  "$build/fuzz/$target" -max_total_time="$seconds" "${runs_flag[@]}" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" "$work" "$seeds" \
    >"$log" 2>&1 || status=$?
  tenths=$(( ($(date +%s%N) - start) / 100000000 ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  corpus=$(echo "$done_line" | sed -n 's/.*corp: \([0-9]*\).*/\1/p')
  coverage=$(echo "$done_line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
  crashes=0
  case $status in
    0) ;;
    72) crashes=interrupted; failed=1 ;;  # stopped from outside, not by an input
    *) crashes=1; failed=1 ;;
  esac
  printf '%-22s %12s %6d.%d %8s %8s %s\n' "$target" "${executions:-?}" $((tenths / 10)) $((tenths % 10)) \
    "${corpus:-?}" "${coverage:-?}" "$crashes"
  if [ $status -ne 0 ]; then
    echo "---- $target failed (exit $status); the end of $log:"
    grep -E 'ERROR|SUMMARY|#[0-9]+ in |Test unit written' "$log" | head -30
  fi
done
exit $failed
