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

stop() {
  [ -L "$drive" ] && rm -f "$drive"
  if mountpoint -q "$mnt" 2>/dev/null; then
    fusermount -u -z "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null
  fi
  if [ -f "$folder/pid" ]; then
    pid=$(cat "$folder/pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$folder/pid"
  fi
}

why() {
  echo "$1" >"$folder.why"
  echo "refusing server: not mounted ($1)"
  exit 0
}

case $action in
  mount)
    rm -f "$folder.why"
    mkdir -p "$folder"
    stop  # one left by an interrupted run
    rm -rf "$folder/backing" "$folder/mounted"
    mkdir -p "$mnt" "$folder/backing"
    [ -e /dev/fuse ] || why "/dev/fuse is missing"
    /usr/bin/python3 -c 'import fusepy' 2>/dev/null || why "python3-fusepy is not installed"
    "$here/../wine/prefix.sh" || why "the wine prefix could not be made"
    : >"$folder/rules"
    : >"$folder/requests"
    setsid /usr/bin/python3 "$here/refusing_server.py" "$mnt" "$folder/backing" \
      "$folder/rules" "$folder/requests" >"$folder/log" 2>&1 </dev/null &
    echo $! >"$folder/pid"
    for _ in $(seq 50); do mountpoint -q "$mnt" && break; sleep 0.1; done
    mountpoint -q "$mnt" || why "the FUSE mount failed: $(tail -n 3 "$folder/log")"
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
