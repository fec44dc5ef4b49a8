#!/usr/bin/env bash
# Says whether this machine runs 32-bit Windows programs: builds the tiny probe32.c for
# i686 and starts it under the 32-bit loader. Exit 0 when it ran; otherwise prints the
# reason on one line and exits 1. Some machines of this kind switch 32-bit code off in the
# kernel, so this is asked, never assumed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
probe=${KORVEL_PROBE32:-$here/../../build/probe32.exe}
mkdir -p "$(dirname "$probe")"
if ! i686-w64-mingw32-gcc -static -o "$probe" "$here/probe32.c" 2>/dev/null; then
  echo "the i686 compiler could not build a 32-bit program"
  exit 1
fi
out=$("$here/run.sh" "$probe" 2>&1)
grep -q '32-bit code runs' <<<"$out" && exit 0
reason=$(grep -v '^$' <<<"$out" | head -1)
echo "a 32-bit program does not run here (${reason:-no output})"
exit 1
