#!/usr/bin/env bash
# Mounts or unmounts the file server that refuses chosen requests (ctest's fixture around
# e2e.refusing_server) and maps it into the test prefix as drive R:.
#   refusing_server.sh mount|unmount <folder>
# In <folder>: backing/ (what the server serves), rules (what it refuses, written by the
# tests), requests (the refusals it made). Where FUSE is not available this says why in
# <folder>.why and ends well, so that the tests skip with that reason instead of failing.
set -u
action=${1:?mount or unmount} folder=${2:?folder}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../wine/env.sh
source "$here/../wine/env.sh"
mnt=$folder/mnt
drive=$WINEPREFIX/dosdevices/r:

# shellcheck disable=SC2034 # fuse_server.sh uses it
server="refusing server"
# shellcheck source=fuse_server.sh
source "$here/fuse_server.sh"

stop() { stop_one "$mnt" "$drive" "$folder/pid"; }

case $action in
  mount)
    rm -f "$folder.why"
    mkdir -p "$folder"
    stop  # one left by an interrupted run
    rm -rf "$folder/backing" "$folder/mounted"
    mkdir -p "$mnt" "$folder/backing"
    check_fuse
    : >"$folder/rules"
    : >"$folder/requests"
    start_server "$mnt" "$folder/pid" "$folder/log" "$here/refusing_server.py" "$mnt" \
      "$folder/backing" "$folder/rules" "$folder/requests" ||
      why "the FUSE mount failed: $(tail -n 3 "$folder/log")"
    ln -sfn "$mnt" "$drive"
    touch "$folder/mounted"
    echo "refusing server: $mnt as R:"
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
