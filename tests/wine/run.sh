#!/usr/bin/env bash
# Runs a Windows program under wine64 in the test prefix (ctest's emulator). The output
# goes through a file: wine's session processes inherit a pipe and would keep ctest
# waiting for it to close.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=env.sh
source "$here/env.sh"
"$here/prefix.sh" || exit 1
out=$(mktemp)
# A test stopped from outside (ctest's timeout) takes its program with it.
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; cat "$out"; rm -f "$out"; exit 124' TERM INT
"$KORVEL_WINE64" "$@" >"$out" 2>&1 </dev/null &
program=$!
wait "$program"
rc=$?
cat "$out"
rm -f "$out"
exit $rc
