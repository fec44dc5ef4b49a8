#!/usr/bin/env bash
# Builds the shipped 32-bit Korvel.exe as released: optimised and stripped, its debug
# information beside it in Korvel.exe.debug (linked by .gnu_debuglink, so a debugger finds
# it), signed when a certificate is given, SHA256SUMS, and TOOLCHAIN (the versions of the
# tools that built it). Reproducible: no time in the PE header or resources, no build
# paths, so the same commit built with the same tools gives the same bytes anywhere.
#
#   scripts/release.sh [output folder]        (default build/release/out)
#
# Environment:
#   SOURCE_DATE_EPOCH          the time tools may record (default: the last commit's time)
#   KORVEL_SIGN_CERT           code-signing certificate (chain), PEM or DER: signs when set
#   KORVEL_SIGN_KEY            its private key
#   KORVEL_SIGN_PASS_FILE      a file holding the key's password, if it has one
#   KORVEL_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (default: no time stamp). A
#                              real release wants one: without it the signature stops being
#                              valid when the certificate expires. The stamp is the server's
#                              time, so a stamped exe is not the same bytes twice; compare
#                              builds without it.
#   KORVEL_JOBS                parallel compile jobs (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$(realpath -m "${1:-build/release/out}")
build=build/release

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "release.sh: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# Messages and sort orders that do not depend on who builds.
export LC_ALL=C TZ=UTC

echo "== release build of $(git describe --always --dirty 2>/dev/null || echo 'a source tree') in $build"
cmake --preset release --fresh >/dev/null
cmake --build --preset release --clean-first -j "${KORVEL_JOBS:-2}"

# objcopy writes a new PE header and would stamp it with SOURCE_DATE_EPOCH: keep the
# linker's 0 instead, so the header carries no time at all.
objcopy() { SOURCE_DATE_EPOCH=0 i686-w64-mingw32-objcopy "$@"; }
rm -rf "$out"
mkdir -p "$out"
objcopy --only-keep-debug "$build/Korvel.exe" "$out/Korvel.exe.debug"
(cd "$out" && objcopy --strip-all --add-gnu-debuglink=Korvel.exe.debug "$root/$build/Korvel.exe" Korvel.exe)

if [ -n "${KORVEL_SIGN_CERT:-}" ] || [ -n "${KORVEL_SIGN_KEY:-}" ]; then
  [ -f "${KORVEL_SIGN_CERT:-}" ] && [ -f "${KORVEL_SIGN_KEY:-}" ] ||
    { echo "release.sh: KORVEL_SIGN_CERT and KORVEL_SIGN_KEY must both name files" >&2; exit 1; }
  "$root/scripts/sign.sh" "$out/Korvel.exe" "$out/Korvel.signed.exe"
  mv "$out/Korvel.signed.exe" "$out/Korvel.exe"
  echo "== signed with $KORVEL_SIGN_CERT"
fi

(cd "$out" && sha256sum Korvel.exe Korvel.exe.debug >SHA256SUMS)
# What built it, so that "same source, same bytes" can be checked on another machine.
{
  echo "g++: $(i686-w64-mingw32-g++-posix --version | head -n 1)"
  echo "binutils: $(i686-w64-mingw32-ld --version | head -n 1)"
  echo "mingw-w64 headers: $(printf '#include <_mingw_mac.h>\n__MINGW64_VERSION_MAJOR.__MINGW64_VERSION_MINOR.__MINGW64_VERSION_BUGFIX\n' |
    i686-w64-mingw32-g++-posix -E -P -x c++ - | tail -n 1 | tr -d ' ')"
  echo "windres: $(i686-w64-mingw32-windres --version | head -n 1)"
  echo "cmake: $(cmake --version | head -n 1)"
  if [ -n "${KORVEL_SIGN_CERT:-}" ]; then echo "osslsigncode: $(osslsigncode --version 2>&1 | head -n 1)"; fi
  # The distribution's package versions, where there is a package manager to ask.
  if command -v dpkg-query >/dev/null; then
    dpkg-query -W -f='package: ${Package} ${Version}\n' g++-mingw-w64-i686-posix \
      binutils-mingw-w64-i686 mingw-w64-i686-dev cmake 2>/dev/null || true
  fi
} >"$out/TOOLCHAIN"
echo "== $out"
echo "Korvel.exe: $(stat -c %s "$out/Korvel.exe") bytes, sha256 $(cut -d' ' -f1 <(grep ' Korvel.exe$' "$out/SHA256SUMS"))"
echo "Korvel.exe.debug: $(stat -c %s "$out/Korvel.exe.debug") bytes"
echo "built with: $(head -n 1 "$out/TOOLCHAIN")"
