#!/usr/bin/env bash
# Installs the Debian packages that building, testing and releasing Korvel need. Quick when
# all are there. Used by scripts/test-all.sh and scripts/run-demo.sh; apt's output goes to
# a log, and a failure says what failed and where that log is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log=${KORVEL_INSTALL_LOG:-$root/build/install-deps.log}

packages=(cmake ninja-build g++ clang libclang-rt-14-dev googletest git
          g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64
          wine64 wine32:i386 xvfb xauth x11-utils fonts-wine x11-apps imagemagick
          osslsigncode openssl fuse3 python3-fusepy)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

mkdir -p "$(dirname "$log")"
fail() { echo "install-deps.sh: $1 failed; its log: $log" >&2; tail -n 5 "$log" >&2; exit 1; }
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps.sh: missing ${missing[*]}; run as root or install sudo" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "== installing: ${missing[*]} (log: $log)"
# The 32-bit wine, which runs the shipped 32-bit launcher's tests, is an i386 package.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386 >>"$log" 2>&1 || fail "dpkg --add-architecture i386"
fi
"${sudo_cmd[@]}" apt-get update >>"$log" 2>&1 || fail "apt-get update"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
  "${missing[@]}" >>"$log" 2>&1 || fail "apt-get install ${missing[*]}"
