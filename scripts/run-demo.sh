#!/usr/bin/env bash
# The launcher at work, under wine: builds the 64-bit Korvel.exe and the stand-in
# accounting program when needed, puts them into a demo program folder whose path has long
# names with blanks, starts Korvel.exe there as on a first start (no settings folder yet),
# takes screenshots of the splash while it is up (the first once the window has painted)
# and prints what the stand-in received. Without a usable display it runs on the test Xvfb
# of tests/wine/prefix.sh. A P= value is never printed in the clear. The display and the
# wine server that it started itself are ended when it ends; any that were already up (the
# caller's) are left running.
#
# KORVEL_BUILD_DIR (default build/win64) and the variables of tests/wine/env.sh
# (KORVEL_WINE_DIR, KORVEL_DISPLAY) choose the build and the wine set-up; KORVEL_DEMO_DIR
# (default build/demo) the demo folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KORVEL_BUILD_DIR:-build/win64}
# build/win32 is the shipped 32-bit build, run under the 32-bit loader; any other folder is
# configured as the 64-bit one.
case $(basename "$build") in win32) preset=win32 ;; *) preset=win64 ;; esac
demo=${KORVEL_DEMO_DIR:-$root/build/demo}
folder="$demo/Program Files Long Name/Ostrel Korvel Demo"
switches=(U=demo /C)
timeout_s=60

# Masks the value of a P= switch (a password) up to a closing /C or the end of the line.
mask() { sed -E 's#((^|[[:space:]"])[Pp]=).*( /[Cc])$#\1***\3#; t; s#((^|[[:space:]"])[Pp]=).*#\1***#'; }

record="$demo/stand-in record.txt"
# What an earlier run left; nothing else in the demo folder is touched.
rm -rf "$demo/Program Files Long Name" "$record" "$demo/splash.png" "$demo/splash-waiting.png" \
  "$demo/.middle-before.png" "$demo/.middle-now.png"
mkdir -p "$folder"
# Whatever fails says so, and where to look.
trap 'echo "run-demo.sh: failed at line $LINENO: $BASH_COMMAND (logs: $demo/*.log)" >&2' ERR

echo "== the Debian packages (scripts/install-deps.sh)"
KORVEL_INSTALL_LOG=$demo/install.log scripts/install-deps.sh

echo "== building Korvel.exe and the stand-in Mercat.exe in $build"
build_step() {  # what; command...
  local what=$1; shift
  "$@" >>"$demo/build.log" 2>&1 && return 0
  grep -m 20 -E 'error|Error|FAILED' "$demo/build.log" >&2 || tail -n 20 "$demo/build.log" >&2
  echo "run-demo.sh: $what failed; its log: $demo/build.log" >&2
  exit 1
}
: >"$demo/build.log"
[ -f "$build/build.ninja" ] || build_step "configuring the $preset preset" cmake --preset "$preset" -B "$build"
build_step "building Korvel and Mercat" cmake --build "$build" --target Korvel Mercat -j "${KORVEL_JOBS:-2}"
cp "$build/Korvel.exe" "$build/tests/e2e/Mercat.exe" tests/e2e/stand_in/mercatmanifest.xml "$folder/"

# A display: the one named by KORVEL_DISPLAY, else the caller's when it answers, else the
# test Xvfb (prefix.sh starts it).
if [ -z "${KORVEL_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then
  export KORVEL_DISPLAY=$DISPLAY
fi
echo "== wine prefix and display (the first run makes the prefix: about a minute)"
# shellcheck source=../tests/wine/env.sh
source tests/wine/env.sh
had=$(tests/wine/prefix.sh running 2>/dev/null || true)
launcher=""
end_demo() {
  if [ -n "$launcher" ] && kill -0 "$launcher" 2>/dev/null; then kill "$launcher" 2>/dev/null || true; fi
  local started
  started=$(korvel_started_since "$had")
  if [ -n "$started" ]; then
    # shellcheck disable=SC2086 # one word each
    tests/wine/prefix.sh stop $started >/dev/null 2>&1 || true
    echo "   ended what the demo started: $started"
  fi
}
trap end_demo EXIT
tests/wine/prefix.sh 2>"$demo/prefix.log" || {
  cat "$demo/prefix.log" >&2
  echo "run-demo.sh: setting up the wine prefix and display failed; its log: $demo/prefix.log" >&2
  exit 1
}
echo "   prefix $WINEPREFIX, display $DISPLAY"
# Each run is a first start: the tests share this prefix, and a control folder one of them
# recorded would otherwise be asked for.
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Ostrel"
rm -rf "$settings"
echo "   settings folder cleared: $settings"

convert_bin=/usr/bin/convert
[ -x "$convert_bin" ] || convert_bin=convert
compare_bin=/usr/bin/compare
[ -x "$compare_bin" ] || compare_bin=compare
screenshot() {  # file; prints its name when it was taken
  if xwd -root -display "$DISPLAY" 2>/dev/null | "$convert_bin" xwd:- "$1" 2>/dev/null; then
    echo "$1"
  fi
}
# The middle of the screen, where the splash opens (centred on the work area).
middle() {  # file
  xwd -root -display "$DISPLAY" 2>/dev/null |
    "$convert_bin" xwd:- -gravity center -crop 160x160+0+0 +repage "$1" 2>/dev/null
}
# The splash has painted once the middle of the screen has changed and holds no black: wine
# shows a window black until its first paint (on a fresh machine, for seconds), and no pixel
# there of the splash's first picture is black.
painted() {  # the middle before the start
  middle "$demo/.middle-now.png" || return 1
  local black changed
  black=$("$convert_bin" "$demo/.middle-now.png" -fill white +opaque black -negate \
    -format '%[fx:mean]' info: 2>/dev/null) || return 1
  changed=999999  # nothing to compare with: the black alone decides
  [ ! -f "$1" ] || changed=$("$compare_bin" -metric AE "$1" "$demo/.middle-now.png" null: 2>&1) || true
  awk -v b="$black" -v c="${changed%% *}" 'BEGIN { exit !(b < 0.01 && c + 0 > 1000) }'
}

export KORVEL_STANDIN_RECORD="Z:${record//\//\\}"
# It comes up after 5 s and holds the mutex 2 s: time enough to see the status line.
export KORVEL_STANDIN_PLAN="sleep:5000,mutex:2000"

echo "== starting Korvel.exe ${switches[*]} in $folder"
# wine's session processes inherit the output: a file, so no pipe of the caller stays open.
loader=$(korvel_loader_for "$folder/Korvel.exe")
middle "$demo/.middle-before.png" || true
(cd "$folder" && exec "$loader" Korvel.exe "${switches[@]}") >"$demo/wine.log" 2>&1 </dev/null &
launcher=$!
shown=""
for ((i = 0; i < timeout_s * 5; i++)); do
  kill -0 "$launcher" 2>/dev/null || break
  if painted "$demo/.middle-before.png"; then shown=yes; break; fi
  sleep 0.2
done
[ -n "$shown" ] && echo "   the splash painted after about $((i / 5)) s" ||
  echo "   the splash did not show within ${timeout_s} s (see $demo/wine.log)"
shots=("$(screenshot "$demo/splash.png")")
sleep 3  # the status line shows after 150 timer ticks of the wait (1.5 s), once the wait has begun
shots+=("$(screenshot "$demo/splash-waiting.png")")
rm -f "$demo/.middle-before.png" "$demo/.middle-now.png"

for ((i = 0; i < timeout_s * 10; i++)); do kill -0 "$launcher" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$launcher" 2>/dev/null; then
  echo "Korvel.exe is still up after ${timeout_s} s: ending it"
  kill "$launcher" 2>/dev/null || true
fi
status=0
wait "$launcher" || status=$?
for ((i = 0; i < 100; i++)); do grep -q '^end=' "$record" 2>/dev/null && break; sleep 0.1; done

echo "== result"
echo "Korvel.exe exit code: $status"
for shot in "${shots[@]}"; do [ -n "$shot" ] && echo "screenshot: $shot"; done
if [ -f "$record" ]; then
  echo "the stand-in Mercat.exe received: $(grep -m1 '^command_line=' "$record" | cut -d= -f2- | tr -d '\r' | mask)"
  echo "in the folder: $(grep -m1 '^cwd=' "$record" | cut -d= -f2-)"
  echo "which now holds: $(cd "$folder" && printf '%s  ' *)"
else
  echo "the stand-in Mercat.exe was not started (see $demo/wine.log)"
  exit 1
fi
