# shellcheck shell=bash disable=SC2154  # folder, server and here are the caller's
# What the FUSE servers' mount scripts share; sourced, not run. The caller sets `folder`
# (the fixture's folder) and `server` (its name in messages).

# Ends one server: its drive letter, its mount and its process.
stop_one() {  # <mount point> <drive link> <pid file>
  [ -L "$2" ] && rm -f "$2"
  if mountpoint -q "$1" 2>/dev/null; then
    fusermount -u -z "$1" 2>/dev/null || umount -l "$1" 2>/dev/null
  fi
  if [ -f "$3" ]; then
    pid=$(cat "$3")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    rm -f "$3"
  fi
}

# Says why nothing is mounted, in <folder>.why for the tests to skip with, and ends well.
why() {
  echo "$1" >"$folder.why"
  echo "$server: not mounted ($1)"
  exit 0
}

# What a mount needs: FUSE, fusepy and the wine prefix.
check_fuse() {
  [ -e /dev/fuse ] || why "/dev/fuse is missing"
  /usr/bin/python3 -c 'import fusepy' 2>/dev/null || why "python3-fusepy is not installed"
  "$here/../wine/prefix.sh" || why "the wine prefix could not be made"
}

# Starts a server, its output in <log>, and waits for its mount (5 s at most).
start_server() {  # <mount point> <pid file> <log> <server script and its arguments...>
  local mount_point=$1 pid_file=$2 log=$3
  shift 3
  setsid /usr/bin/python3 "$@" >"$log" 2>&1 </dev/null &
  echo $! >"$pid_file"
  for _ in $(seq 50); do mountpoint -q "$mount_point" && return 0; sleep 0.1; done
  mountpoint -q "$mount_point"
}
