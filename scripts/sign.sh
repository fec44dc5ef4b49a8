#!/usr/bin/env bash
# Signs an exe (Authenticode, osslsigncode) as scripts/release.sh does, with the settings it
# documents: KORVEL_SIGN_CERT, KORVEL_SIGN_KEY, optionally KORVEL_SIGN_PASS_FILE and
# KORVEL_SIGN_TIMESTAMP_URL; the signing time is SOURCE_DATE_EPOCH.
#   scripts/sign.sh <in.exe> <out.exe>
set -euo pipefail
in=${1:?unsigned exe} out=${2:?signed exe}
[ -f "${KORVEL_SIGN_CERT:-}" ] && [ -f "${KORVEL_SIGN_KEY:-}" ] ||
  { echo "sign.sh: KORVEL_SIGN_CERT and KORVEL_SIGN_KEY must both name files" >&2; exit 1; }
: "${SOURCE_DATE_EPOCH:?sign.sh: SOURCE_DATE_EPOCH must be set}"
sign=(osslsigncode sign -certs "$KORVEL_SIGN_CERT" -key "$KORVEL_SIGN_KEY" -h sha256
      -n Korvel -time "$SOURCE_DATE_EPOCH")
[ -z "${KORVEL_SIGN_PASS_FILE:-}" ] || sign+=(-readpass "$KORVEL_SIGN_PASS_FILE")
[ -z "${KORVEL_SIGN_TIMESTAMP_URL:-}" ] || sign+=(-ts "$KORVEL_SIGN_TIMESTAMP_URL")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"${sign[@]}" -in "$in" -out "$out" >"$log" 2>&1 ||
  { cat "$log" >&2; echo "sign.sh: signing failed" >&2; exit 1; }
