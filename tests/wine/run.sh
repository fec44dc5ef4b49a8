#!/usr/bin/env bash
# Runs a Windows program under wine in the test prefix (ctest's emulator): an x86-64
# program with wine64, an i386 one with the 32-bit loader (WoW64), as its PE header says.
# The output goes through a file: wine's session processes inherit a pipe and would keep
# ctest waiting for it to close.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=env.sh
source "$here/env.sh"

loader=$(korvel_loader_for "${1:-}") ||
  { echo "run.sh: ${1:-(nothing)} is not an i386 or x86-64 Windows program" >&2; exit 1; }
[ -x "$loader" ] || { echo "run.sh: $loader is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

"$here/prefix.sh" || { echo "run.sh: the test prefix or display could not be set up" >&2; exit 1; }
out=$(mktemp)
# A test stopped from outside (ctest's timeout) takes its program with it.
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; cat "$out"; rm -f "$out"; exit 124' TERM INT
# wine now and then refuses a start outright: the loader ends with an error status and
# writes nothing (its own messages are off), before the program has run. A program that
# ran writes something first (GoogleTest's banner), and one that crashed gets wine's crash
# report: only a start with no output at all is made again, and it says so.
for attempt in 1 2 3; do
  "$loader" "$@" >"$out" 2>&1 </dev/null &
  program=$!
  wait "$program"
  rc=$?
  [ $rc -ne 0 ] && [ ! -s "$out" ] && [ $attempt -lt 3 ] || break
  echo "run.sh: wine refused to start $1 (status $rc, no output, the program did not run): starting it again" >&2
  sleep 0.5
done
cat "$out"
# A crash: the test prefix has no crash debugger (prefix.sh), so the program ended at once
# with wine's one-line report. The report does not say which process crashed (a test's
# child may have): the function is named as it would be in the program started here.
crash=$(grep -m1 -oE 'Unhandled .* at address [0-9A-Fa-f]+' "$out" | grep -oE '[0-9A-Fa-f]+$' || true)
if [ -n "$crash" ]; then
  [ "$loader" = "$KORVEL_WINE32" ] && nm=i686-w64-mingw32-nm || nm=x86_64-w64-mingw32-nm
  where=$("$nm" -C "$1" 2>/dev/null | awk -v at="$crash" '
    function hex(s,   i, n) { n = 0; s = tolower(s)
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return n }
    BEGIN { want = hex(at) }
    $2 ~ /^[Tt]$/ && $3 !~ /^\./ { a = hex($1); if (a <= want && a > best) { best = a; name = $0; sub(/^[^ ]+ [^ ]+ /, "", name) } }
    END { if (name != "" && want - best < 1048576) printf "%s+0x%x", name, want - best }')
  echo "run.sh: a program crashed at $crash${where:+; if it was $(basename "$1"), in $where}" >&2
  [ "$rc" -ne 0 ] || rc=3  # a crash is never a success
fi
rm -f "$out"
exit $rc
