#!/usr/bin/env bash
# Makes sure the test display (Xvfb), the test wine prefix and a persistent wineserver are
# up. Idempotent, quick when all is up, and safe to call from parallel tests (a lock).
#
#   prefix.sh running          prints which of the two are up now: "display", "server"
#   prefix.sh stop [WHAT...]   ends the server, the display (an Xvfb only), or both
#
# A script that calls this (the demo, the test command) asks `running` first and at its end
# stops only what was not up then: a display or a server that its caller had stays.
#
# Nothing started here keeps the caller's output open: the long-lived processes (Xvfb,
# wineserver, wine's session processes) get /dev/null and never the lock's descriptor, so
# a caller reading this script's output through a pipe sees it end when the script ends.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=env.sh
source "$here/env.sh"
mkdir -p "$KORVEL_WINE_DIR"

display_number=${KORVEL_DISPLAY#:}
display_number=${display_number%%.*}
lock_file=/tmp/.X$display_number-lock

xvfb_pid() { [ -e "$lock_file" ] && tr -d ' ' <"$lock_file"; }
# A local server with a live lock owner is up; any other display (a remote one, say) is
# asked, which takes longer.
display_up() {
  if [ -S "/tmp/.X11-unix/X$display_number" ] && kill -0 "$(xvfb_pid)" 2>/dev/null; then
    return 0
  fi
  command -v xdpyinfo >/dev/null && xdpyinfo -display "$KORVEL_DISPLAY" >/dev/null 2>&1
}
# 0 only while a server for this prefix runs (signal 0 tests without harming it).
server_up() { "$KORVEL_WINESERVER" -k0 2>/dev/null; }
stop_server() {
  "$KORVEL_WINESERVER" -k 2>/dev/null || true
  "$KORVEL_WINESERVER" -w 2>/dev/null || true
}

exec 9>"$KORVEL_WINE_DIR/.lock"
flock 9

if [ "${1:-}" = running ]; then
  up=""
  display_up && up="display"
  server_up && up="${up:+$up }server"
  echo "$up"
  exit 0
fi

if [ "${1:-}" = stop ]; then
  shift
  what=" ${*:-display server} "
  [[ $what != *" server "* ]] || stop_server
  # Only an Xvfb: a display of the user's own is left alone.
  pid=$(xvfb_pid || true)
  if [[ $what == *" display "* ]] && [ -n "$pid" ] &&
     [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  exit 0
fi

if ! display_up; then
  case $KORVEL_DISPLAY in
    :[0-9]*) ;;
    *) echo "prefix.sh: display $KORVEL_DISPLAY does not answer" >&2; exit 1 ;;
  esac
  # wine's processes of a display that went away are of no use: start afresh.
  stop_server
  rm -f "$lock_file" "/tmp/.X11-unix/X$display_number"
  setsid Xvfb "$KORVEL_DISPLAY" -screen 0 "$KORVEL_SCREEN" -nolisten tcp -dpi 96 \
    >/dev/null 2>&1 </dev/null 9>&- &
  for _ in $(seq 100); do display_up && break; sleep 0.1; done
  display_up || { echo "prefix.sh: Xvfb did not start on $KORVEL_DISPLAY" >&2; exit 1; }
fi

# A prefix made before the 32-bit wine was installed has an empty 32-bit system folder, in
# which no 32-bit program starts, and `wineboot -u` does not fill it: it is made anew. On a
# kernel that runs no 32-bit code the folder stays empty whatever is done, so it is kept.
# The marker names the set-up it stands for: a prefix made by an older set-up is made anew.
ready_marker=$WINEPREFIX/.korvel-ready-2
prefix_ready() {
  [ -f "$ready_marker" ] || return 1
  [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ] && return 0
  "$KORVEL_WINE32" --version >/dev/null 2>&1 || return 0
  echo "prefix.sh: $WINEPREFIX has no 32-bit system folder (made before wine32 was installed): making it anew" >&2
  return 1
}

if ! prefix_ready; then
  # Each step that fails says which it was: a half-made prefix is made anew next time.
  step() {  # what; command...
    local what=$1; shift
    "$@" >"$KORVEL_WINE_DIR/prefix-setup.log" 2>&1 </dev/null 9>&- && return 0
    echo "prefix.sh: $what failed (status $?); its output: $KORVEL_WINE_DIR/prefix-setup.log" >&2
    exit 1
  }
  stop_server  # of a prefix left half made
  rm -rf "$WINEPREFIX"
  step "making the prefix (wineboot -i)" "$KORVEL_WINE64" wineboot -i
  # The first boot goes on in wine's session processes after wineboot returns: nothing
  # else starts until the server they use has ended.
  step "waiting for the first boot" "$KORVEL_WINESERVER" -w
  reg() { step "reg add $1 $3" "$KORVEL_WINE64" reg add "$@" /f; }
  # Without a window manager wine waits 2 s whenever a window is hidden.
  reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
  # This wine does not find its own fonts; with these, 8-point "Microsoft Sans Serif"
  # gives the 6 x 13 dialog base units of Windows at 96 DPI.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  subst='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  reg "$subst" /v "Microsoft Sans Serif" /t REG_SZ /d "MS Sans Serif"
  reg "$subst" /v "Segoe UI" /t REG_SZ /d "Tahoma"
  # No crash debugger: a program that crashes ends at once, with wine's crash report and
  # backtrace on its error output, instead of waiting in winedbg for a timeout. The second
  # key is the one 32-bit programs read.
  for aedebug in 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
                 'HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug'; do
    reg "$aedebug" /v Debugger /t REG_SZ /d ""
  done
  step "waiting for the registry to be written" "$KORVEL_WINESERVER" -w
  touch "$ready_marker"
fi

# A persistent server: later starts take a fraction of a second.
if ! server_up; then
  setsid "$KORVEL_WINESERVER" -p >/dev/null 2>&1 </dev/null 9>&- &
  for _ in $(seq 50); do server_up && break; sleep 0.1; done
  server_up || { echo "prefix.sh: wineserver did not start" >&2; exit 1; }
fi
