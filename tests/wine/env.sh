# shellcheck shell=bash disable=SC2034
# Settings shared by the wine helpers; sourced, not run.
korvel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export KORVEL_WINE_DIR=${KORVEL_WINE_DIR:-$korvel_root/build/wine}
export WINEPREFIX=${KORVEL_WINEPREFIX:-$KORVEL_WINE_DIR/prefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export KORVEL_DISPLAY=${KORVEL_DISPLAY:-:77}
export KORVEL_SCREEN=${KORVEL_SCREEN:-1280x1024x24}
# A 1024 x 768 screen for the small-screen test: display number + 1000 and a prefix of its
# own, so that it never meets the display or the wineserver of the other tests.
# (Once: the helpers source this file again under the same environment.)
if [ -n "${KORVEL_SMALL_SCREEN:-}" ] && [ -z "${KORVEL_SMALL_SCREEN_SET:-}" ]; then
  small_number=${KORVEL_DISPLAY#:}
  export KORVEL_DISPLAY=":$(( ${small_number%%.*} + 1000 ))"
  export KORVEL_SMALL_SCREEN_SET=1
fi
if [ -n "${KORVEL_SMALL_SCREEN:-}" ]; then
  export WINEPREFIX=$KORVEL_WINE_DIR/prefix-small-screen
  export KORVEL_SCREEN=1024x768x24
fi
export DISPLAY=$KORVEL_DISPLAY
KORVEL_WINE64=/usr/lib/wine/wine64
# The 32-bit loader (Debian's wine32:i386): runs i686 programs in the same win64 prefix.
KORVEL_WINE32=/usr/lib/wine/wine
KORVEL_WINESERVER=/usr/lib/wine/wineserver
[ -x "$KORVEL_WINESERVER" ] || KORVEL_WINESERVER=/usr/lib/wine/wineserver64
# The loader for a Windows program, as its PE header's machine field says: the 32-bit one
# for i386 (014c), wine64 for x86-64 (8664). Prints nothing for anything else.
korvel_loader_for() {
  local offset
  [ "$(head -c 2 "$1" 2>/dev/null)" = MZ ] || return 1
  offset=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
  case $(od -An -t x2 -j $((offset + 4)) -N 2 "$1" | tr -d ' ') in
    014c) echo "$KORVEL_WINE32" ;;
    8664) echo "$KORVEL_WINE64" ;;
    *) return 1 ;;
  esac
}
# What a script started itself, given what `prefix.sh running` printed before it began:
# the parts of "display server" that were not up then, for `prefix.sh stop` at its end.
korvel_started_since() {
  local part started=""
  for part in display server; do
    [[ " $1 " == *" $part "* ]] || started="${started:+$started }$part"
  done
  echo "$started"
}
