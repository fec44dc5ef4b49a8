#!/usr/bin/env bash
# Mounts or unmounts the slow and dead file server of the control-folder tests (ctest's
# fixture around e2e.slow_server) and maps it into the test prefix as drive N:; a second
# one whose client caches nothing, each look-up of "slow" taking 0.3 s, as drive O:.
#   slow_server.sh mount|unmount <folder>
# Where FUSE is not available this says why in <folder>.why and ends well, so that the
# tests skip with that reason instead of failing.
set -u
action=${1:?mount or unmount} folder=${2:?folder}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../wine/env.sh
source "$here/../wine/env.sh"
mnt=$folder/mnt
drive=$WINEPREFIX/dosdevices/n:
uncached_mnt=$folder/mnt-uncached
uncached_drive=$WINEPREFIX/dosdevices/o:

# shellcheck disable=SC2034 # fuse_server.sh uses it
server="slow server"
# shellcheck source=fuse_server.sh
source "$here/fuse_server.sh"

stop() {
  stop_one "$mnt" "$drive" "$folder/pid"
  stop_one "$uncached_mnt" "$uncached_drive" "$folder/pid-uncached"
}

case $action in
  mount)
    rm -f "$folder.why"
    mkdir -p "$mnt"
    stop  # one left by an interrupted run
    check_fuse
    : >"$folder/requests"
    start_server "$mnt" "$folder/pid" "$folder/log" "$here/slow_server.py" "$mnt" 2 \
      "$folder/requests" || why "the FUSE mount failed: $(tail -n 3 "$folder/log")"
    ln -sfn "$mnt" "$drive"
    touch "$folder/mounted"
    echo "slow server: $mnt as N:"
    # The uncached one is optional: its test skips when it is not there.
    mkdir -p "$uncached_mnt"
    if start_server "$uncached_mnt" "$folder/pid-uncached" "$folder/log-uncached" \
      "$here/slow_server.py" "$uncached_mnt" 0.3 "$folder/requests-uncached" uncached; then
      ln -sfn "$uncached_mnt" "$uncached_drive"
      touch "$folder/mounted-uncached"
      echo "uncached slow server: $uncached_mnt as O:"
    else
      echo "uncached slow server: not mounted: $(tail -n 3 "$folder/log-uncached")"
    fi
    ;;
  unmount)
    stop
    rm -rf "$folder" "$folder.why"
    exit 0
    ;;
  *)
    echo "usage: $0 mount|unmount <folder>" >&2
    exit 2
    ;;
esac
