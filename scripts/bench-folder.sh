#!/usr/bin/env bash
# The control folder on a slow or dead file server: how long the splash window goes
# without answering, when the missing-folder message comes, and how fast a close ends the
# process while the folder test is stuck. Runs the end-to-end tests of the slow server
# (they mount it through their ctest fixture) and prints the figures they measured;
# asserts nothing beyond what those tests check.   scripts/bench-folder.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j2 --target korvel_e2e_tests >/dev/null
for run in $(seq "$runs"); do
  echo "== run $run of $runs"
  ctest --preset win64 -R '^e2e\.slow_server' -V 2>&1 |
    sed -n 's/^[0-9]*: figure: //p; s/^[0-9]*: \(.*SKIPPED.*\)/\1/p'
done
