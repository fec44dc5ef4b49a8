# shellcheck shell=bash disable=SC2034
# Settings shared by the wine helpers; sourced, not run.
korvel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export KORVEL_WINE_DIR=${KORVEL_WINE_DIR:-$korvel_root/build/wine}
export WINEPREFIX=${KORVEL_WINEPREFIX:-$KORVEL_WINE_DIR/prefix}
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export KORVEL_DISPLAY=${KORVEL_DISPLAY:-:77}
export DISPLAY=$KORVEL_DISPLAY
KORVEL_WINE64=/usr/lib/wine/wine64
# The 32-bit loader (Debian's wine32:i386): runs i686 programs in the same win64 prefix.
KORVEL_WINE32=/usr/lib/wine/wine
KORVEL_WINESERVER=/usr/lib/wine/wineserver
[ -x "$KORVEL_WINESERVER" ] || KORVEL_WINESERVER=/usr/lib/wine/wineserver64
