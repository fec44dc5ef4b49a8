#!/usr/bin/env bash
# The update installer against the system's copy of the same files, under wine64: for 20
# files of 1 MB, 200 of 1 MB and 2,000 of 100 KB, the launcher's start-to-program time with
# the files staged minus the same with nothing staged, `cmd /c copy` of the same files in
# the same prefix, their ratio, and the longest the splash window went without an answer.
# Then where the installer's own time goes, by file-system operation. Prints figures only.
#   scripts/bench-update.sh [runs] [shapes, e.g. 20x1048576,2000x102400]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
shapes=${2:-20x1048576,200x1048576,2000x102400}
b=${KORVEL_BUILD_DIR:-build/win64}
if [ -z "${KORVEL_BUILD_DIR:-}" ]; then
  cmake --preset win64 >/dev/null
fi
cmake --build "$b" -j2 --target Korvel Mercat korvel_update_bench korvel_install_steps_bench >/dev/null
echo "== installer against the system's copy (the launcher's start to the accounting program's)"
tests/wine/run.sh "$b/bench/korvel_update_bench.exe" "$b/Korvel.exe" "$b/tests/e2e/Mercat.exe" \
  "$runs" "$shapes"
echo "== where the installer's time goes (in one process, each file-system call timed)"
for shape in ${shapes//,/ }; do
  tests/wine/run.sh "$b/bench/korvel_install_steps_bench.exe" "${shape%x*}" "${shape#*x}" \
    'C:\korvel-install-steps'
  source tests/wine/env.sh
  rm -rf "$WINEPREFIX/drive_c/korvel-install-steps"
done
