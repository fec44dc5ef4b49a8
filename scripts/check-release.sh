#!/usr/bin/env bash
# Checks the release step: two signed release builds of the current commit in two
# different folders must give the same bytes; the exe, signed with a throw-away
# certificate made here, must pass `osslsigncode verify`, and with one byte changed fail it;
# where this machine runs 32-bit code, the released exe is started and must paint and hand
# over (elsewhere the last line says it was not started).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/korvel-release-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct)
export SOURCE_DATE_EPOCH
status=0

# A throw-away code-signing certificate: both builds are signed with it. The signature
# carries SOURCE_DATE_EPOCH as its time, so signed builds must be the same bytes too.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvel throw-away test signer" \
  -addext "extendedKeyUsage=codeSigning" \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
export KORVEL_SIGN_CERT=$work/cert.pem KORVEL_SIGN_KEY=$work/key.pem

# Two copies of the commit, at different depths and names, built one after the other.
trees=("$work/one/korvel" "$work/two/elsewhere/release-copy")
for i in 0 1; do
  mkdir -p "${trees[$i]}"
  git -C "$root" archive "$commit" | tar -x -C "${trees[$i]}"
  echo "== signed release build $((i + 1)) of 2 in ${trees[$i]}"
  "${trees[$i]}/scripts/release.sh" "$work/out$i" >"$work/build$i.log" 2>&1 ||
    { tail -n 30 "$work/build$i.log"; echo "release: build $((i + 1)) FAILED"; exit 1; }
  tail -n 3 "$work/build$i.log"
done
for f in Korvel.exe Korvel.exe.debug SHA256SUMS TOOLCHAIN; do
  if cmp "$work/out0/$f" "$work/out1/$f"; then
    echo "same bytes: $f"
  else
    echo "DIFFERENT: $f"; status=1
  fi
done

"$root/scripts/check-exe.sh" i686-w64-mingw32-objdump "$work/out0/Korvel.exe" || status=1
# Its imports against the 64-bit build of the same tree, read from the files.
# A build folder that exists is only brought up to date: the test command may be running
# its tests at the same time.
build_in_tree() {  # preset target...
  local preset=$1; shift
  (cd "$root" && { [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null; } &&
     cmake --build --preset "$preset" --target "$@")
}
build_in_tree win64 Korvel >/dev/null ||
  { echo "the 64-bit Korvel.exe did not build"; status=1; }
"$root/scripts/check-imports.sh" "$work/out0/Korvel.exe" "$root/build/win64/Korvel.exe" || status=1
"$root/scripts/check-oldest-windows.sh" "$work/out0/Korvel.exe" "$root/build/win64/Korvel.exe" || status=1
# grep reads its input whole (no -q) in these pipelines: with pipefail, a grep that stops at
# the first match can fail the pipeline through the writer's broken pipe.
i686-w64-mingw32-objdump -h "$work/out0/Korvel.exe" | grep '\.debug_' >/dev/null &&
  { echo "Korvel.exe: still carries debug sections"; status=1; }
grep -q Korvel.exe.debug "$work/out0/Korvel.exe" ||
  { echo "Korvel.exe: no link to Korvel.exe.debug"; status=1; }
# The shipped exe stays within 1 MB (1,048,576 bytes), its pictures at two scales included.
size=$(stat -c %s "$work/out0/Korvel.exe")
if [ "$size" -le 1048576 ]; then
  echo "Korvel.exe: $size bytes, within 1 MB"
else
  echo "Korvel.exe: $size bytes, MORE than 1 MB"; status=1
fi
# The project's version, written once, reaches VERSIONINFO (UTF-16) and the manifest.
version=$(sed -nE 's/^project\(Korvel VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt").0
if strings -el "$work/out0/Korvel.exe" | grep -x "$version" >/dev/null &&
   strings -a "$work/out0/Korvel.exe" | grep "name=\"Ostrel.Korvel\" version=\"$version\"" >/dev/null; then
  echo "version $version: in VERSIONINFO and the manifest"
else
  echo "version $version: NOT in VERSIONINFO and the manifest"; status=1
fi

for tool in "g++" binutils "mingw-w64 headers" windres; do
  grep -q "^$tool: ." "$work/out0/TOOLCHAIN" || { echo "TOOLCHAIN: no $tool version"; status=1; }
done

echo "== the signature"
verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$2" 2>&1; }
if verify "$work/out0/Korvel.exe" "$work/verify.log"; then
  echo "signed exe: signature verified"
else
  cat "$work/verify.log"; echo "signed exe: verification FAILED"; status=1
fi
if (cd "$work/out0" && sha256sum --quiet -c SHA256SUMS); then
  echo "SHA256SUMS: matches the signed files"
else
  echo "SHA256SUMS: does NOT match"; status=1
fi
# The optional time stamp (KORVEL_SIGN_TIMESTAMP_URL): the same signing command, with a
# time-stamp server of our own on this machine (openssl ts behind a small HTTP server), must
# give a signature whose time stamp verifies. Skipped where openssl has no ts command.
if openssl list -commands 2>/dev/null | grep -w ts >/dev/null; then
  tsa=$work/tsa
  mkdir -p "$tsa"
  echo 01 >"$tsa/serial"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Korvel throw-away time stamps" \
    -addext "extendedKeyUsage=critical,timeStamping" \
    -keyout "$tsa/key.pem" -out "$tsa/cert.pem" >/dev/null 2>&1
  cat >"$tsa/tsa.cnf" <<EOF_CNF
[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = $tsa/serial
signer_cert = $tsa/cert.pem
signer_key = $tsa/key.pem
certs = $tsa/cert.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
EOF_CNF
  cat >"$tsa/server.py" <<'EOF_PY'
import http.server, subprocess, sys
class Stamp(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        folder = sys.argv[1]
        with open(folder + "/query.tsq", "wb") as query:
            query.write(self.rfile.read(int(self.headers["Content-Length"])))
        subprocess.run(["openssl", "ts", "-reply", "-config", folder + "/tsa.cnf", "-queryfile",
                        folder + "/query.tsq", "-out", folder + "/reply.tsr"], check=True,
                       capture_output=True)
        reply = open(folder + "/reply.tsr", "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Stamp)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF_PY
  python3 "$tsa/server.py" "$tsa" >"$tsa/port" 2>"$tsa/server.log" &
  tsa_pid=$!
  for _ in $(seq 50); do [ -s "$tsa/port" ] && break; sleep 0.1; done
  osslsigncode remove-signature -in "$work/out0/Korvel.exe" -out "$tsa/unsigned.exe" >/dev/null 2>&1
  if KORVEL_SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$tsa/port") \
       "$root/scripts/sign.sh" "$tsa/unsigned.exe" "$tsa/stamped.exe" >"$tsa/sign.log" 2>&1 &&
     osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$tsa/cert.pem" \
       -in "$tsa/stamped.exe" >"$tsa/verify.log" 2>&1 &&
     grep -q "Timestamp Server Signature verification: ok" "$tsa/verify.log"; then
    echo "time-stamped signature (KORVEL_SIGN_TIMESTAMP_URL): verified, $(grep -m1 'Timestamp time' "$tsa/verify.log" | sed 's/^[[:space:]]*//')"
  else
    cat "$tsa/sign.log" "$tsa/verify.log" "$tsa/server.log" 2>/dev/null | tail -n 20
    echo "time-stamped signature: FAILED"; status=1
  fi
  kill "$tsa_pid" 2>/dev/null || true
  wait "$tsa_pid" 2>/dev/null || true
else
  echo "time-stamped signature: not checked (openssl has no ts command)"
fi

# One byte in the middle of the code changed: the signature must no longer hold.
cp "$work/out0/Korvel.exe" "$work/tampered.exe"
offset=$(($(stat -c %s "$work/tampered.exe") / 3))
byte=$(od -An -t u1 -j "$offset" -N 1 "$work/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
  dd of="$work/tampered.exe" bs=1 seek="$offset" count=1 conv=notrunc status=none
if verify "$work/tampered.exe" "$work/tampered.log"; then
  cat "$work/tampered.log"; echo "tampered exe: verification PASSED, which it must not"; status=1
else
  echo "tampered exe (byte $offset changed): verification fails, as it must"
fi
echo "== the release exe started: it paints its splash and hands over"
# Nothing ships that has not been started. The 32-bit end-to-end tests run on the release
# exe instead of their own build's, where this machine runs 32-bit code.
if why_not=$("$root/tests/wine/runs-32bit.sh"); then
  build_in_tree win32 korvel_e2e_tests Mercat >"$work/e2e-build.log" 2>&1 ||
    { tail -n 20 "$work/e2e-build.log"; echo "release exe: the 32-bit end-to-end tests did not build"; exit 1; }
  started_tests='SplashWindowTest.ShowsOnlyTheSplashImageAndTheCloseX'
  started_tests+=':HandoverTest.EachSignalOfTheProgramEndsTheWait'
  started_tests+=':LaunchTest.StartsTheProgramInTheProgramFolderAfterWritingTheHandOverKeys'
  # A wine prefix and display of its own: the test command's lanes may be using theirs.
  # Its server is its own; a display that was up already (KORVEL_RELEASE_DISPLAY) stays.
  export KORVEL_WINE_DIR=$work/wine KORVEL_DISPLAY=${KORVEL_RELEASE_DISPLAY:-:78}
  release_ours=server
  [[ " $("$root/tests/wine/prefix.sh" running 2>/dev/null) " == *" display "* ]] ||
    release_ours="display server"
  # shellcheck disable=SC2086 # one word each
  trap '"$root/tests/wine/prefix.sh" stop $release_ours >/dev/null 2>&1; rm -rf "$work"' EXIT
  if KORVEL_E2E_LAUNCHER=$work/out0/Korvel.exe "$root/tests/wine/run.sh" \
       "$root/build/win32/tests/e2e/korvel_e2e_tests.exe" --gtest_filter="$started_tests" \
       >"$work/started.log" 2>&1; then
    grep -E '^\[( +OK|  PASSED) ' "$work/started.log" || true
    echo "release exe: started, painted its splash and handed over"
  else
    cat "$work/started.log"; echo "release exe: started, and FAILED"; status=1
  fi
else
  echo "release exe: NOT STARTED: $why_not"
fi
exit $status
