#!/usr/bin/env bash
# Mounts or unmounts the small file system of the full-disk test (ctest's fixture around
# e2e.small_disk):  small_disk.sh mount|unmount <folder>
# Mounting needs root. Where it is not allowed, this says why in <folder>.why and ends
# well, so that the test skips with that reason instead of failing.
set -u
action=${1:?mount or unmount} folder=${2:?folder}

unmount() {
  if mountpoint -q "$folder" 2>/dev/null; then
    umount "$folder" 2>/dev/null || umount -l "$folder"
  fi
}

case $action in
  mount)
    rm -f "$folder.why"
    mkdir -p "$folder"
    unmount  # one left by an interrupted run
    if [ "$(id -u)" -ne 0 ]; then
      echo "mounting a tmpfs needs root; this runs as $(id -un)" >"$folder.why"
      echo "small disk: not mounted ($(cat "$folder.why"))"
      exit 0
    fi
    if ! out=$(mount -t tmpfs -o size=8m,mode=0777 korvel-small-disk "$folder" 2>&1); then
      echo "mount -t tmpfs was refused: $out" >"$folder.why"
      echo "small disk: not mounted ($(cat "$folder.why"))"
      exit 0
    fi
    touch "$folder/mounted"
    echo "small disk: an 8 MB tmpfs on $folder"
    ;;
  unmount)
    unmount
    rmdir "$folder" 2>/dev/null
    rm -f "$folder.why"
    exit 0
    ;;
  *)
    echo "usage: $0 mount|unmount <folder>" >&2
    exit 2
    ;;
esac
