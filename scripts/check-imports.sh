#!/usr/bin/env bash
# Reads the two builds of the launcher, never runs them, and checks that each will find
# what it imports when it starts. It holds on any machine, one that runs no 32-bit code too:
# - the 32-bit and the 64-bit Korvel.exe import the same DLLs and the same functions (but
#   for the names the two ABIs give the same call, listed below): both take one code path,
#   so a step that only one architecture has shows as a difference;
# - neither has a call that resolves to nothing: every import slot its code calls through
#   (an __imp_ symbol) is one that the loader fills from an import table. An import
#   library that is wrong for one architecture can leave a slot outside the tables, holding
#   0, without any link error;
# - neither has a delay-import table: what is loaded late is loaded at run time from the
#   system folder;
# - every function that an exe imports is exported, under that name, by the DLL of that
#   name that Debian's wine of its architecture installs.
#
#   scripts/check-imports.sh [32-bit exe] [64-bit exe]
# A stripped exe is checked against the symbols of <exe>.debug beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe32=${1:-$root/build/win32/Korvel.exe}
exe64=${2:-$root/build/win64/Korvel.exe}
dlls_i686=${KORVEL_WINE32_DLLS:-/usr/lib/i386-linux-gnu/wine/i386-windows}
dlls_x86_64=${KORVEL_WINE64_DLLS:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
status=0
fail() { echo "$1"; status=1; }

# Where the two architectures' ABIs differ, the same code imports different names; nothing
# else may differ. The product's own calls are the same on both.
only_i686=(
  # GetWindowLongPtrW and SetWindowLongPtrW are these functions on 32-bit Windows.
  user32.dll!GetWindowLongW user32.dll!SetWindowLongW
  # The i686 runtime: DWARF-2 exception frames (libgcc looks for a shared copy of itself)
  # and the 32-bit C runtime's start-up and locale.
  kernel32.dll!FreeLibrary kernel32.dll!GetModuleHandleA kernel32.dll!LoadLibraryA
  msvcrt.dll!__mb_cur_max msvcrt.dll!__p__commode msvcrt.dll!__p__fmode msvcrt.dll!__p__wcmdln
  msvcrt.dll!_iob msvcrt.dll!_setjmp3 msvcrt.dll!atoi msvcrt.dll!setlocale msvcrt.dll!strchr
)
only_x86_64=(
  user32.dll!GetWindowLongPtrW user32.dll!SetWindowLongPtrW
  # The x86-64 runtime: table-based (SEH) unwinding, the 64-bit C runtime's start-up.
  kernel32.dll!RtlCaptureContext kernel32.dll!RtlLookupFunctionEntry kernel32.dll!RtlUnwindEx
  kernel32.dll!RtlVirtualUnwind kernel32.dll!__C_specific_handler
  msvcrt.dll!___lc_codepage_func msvcrt.dll!___mb_cur_max_func msvcrt.dll!__iob_func
  msvcrt.dll!_commode msvcrt.dll!_fmode msvcrt.dll!_setjmp msvcrt.dll!_wcmdln
)

# shellcheck source=pe-imports.sh
source "$(dirname "${BASH_SOURCE[0]}")/pe-imports.sh"

# The import slots that the loader fills: each table's first thunk and the slots after it,
# one per imported function (addresses in hex, image base added).
filled_slots() {  # objdump exe pointer-size
  "$1" -p "$2" | awk -v size="$3" '
    function hex(s,   i, n) { n = 0; s = tolower(s)
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return n }
    /^ImageBase/ { base = hex($2) }
    /^ [0-9a-f]+\t[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+$/ { thunk = hex($6); n = 0; next }
    /^\tDLL Name:/ { inside = 1; next }
    /^\tvma:/ { next }
    inside && /^\t[0-9a-f]+\t/ { printf "%.0f\n", base + thunk + size * n++; next }
    /^$/ { inside = 0 }'
}

# The import slots that the code calls through (decimal addresses, as above).
called_slots() {  # nm exe-or-symbols
  "$1" "$2" | awk '
    function hex(s,   i, n) { n = 0; s = tolower(s)
      for (i = 1; i <= length(s); i++) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return n }
    $2 == "I" && $3 ~ /^__imp_/ { printf "%.0f %s\n", hex($1), $3 }'
}

check_one() {  # arch exe
  local arch=$1 exe=$2 objdump nm size dlls symbols
  objdump=$arch-w64-mingw32-objdump nm=$arch-w64-mingw32-nm
  [ "$arch" = i686 ] && size=4 dlls=$dlls_i686 || size=8 dlls=$dlls_x86_64
  [ -f "$exe" ] || { fail "$exe: missing"; return; }
  symbols=$exe
  [ -f "$exe.debug" ] && symbols=$exe.debug

  if "$objdump" -p "$exe" | grep -E '^Entry d [0-9a-f]+ [0-9a-f]*[1-9a-f][0-9a-f]* Delay Import' >/dev/null; then
    fail "$exe: has a delay-import table"
  fi

  local unfilled
  unfilled=$(join -v 1 <(called_slots "$nm" "$symbols" | sort) <(filled_slots "$objdump" "$exe" $size | sort) |
             awk '{print $2}' | tr '\n' ' ')
  if ! called_slots "$nm" "$symbols" | grep . >/dev/null; then
    fail "$exe: no symbols to check its calls against (neither the exe nor $symbols has them)"
  elif [ -n "$unfilled" ]; then
    fail "$exe: calls through import slots that no import table fills (they hold 0): $unfilled"
  fi

  [ -d "$dlls" ] || { fail "$dlls: missing (the $arch wine: scripts/install-deps.sh)"; return; }
  local dll fn missing=()
  while IFS='!' read -r dll fn; do
    [ -f "$dlls/$dll" ] || { missing+=("$dll (no such DLL)"); continue; }
    load_exports "$objdump" "$dlls/$dll"
    grep -Fx "$fn" <<<"${export_cache[$dlls/$dll]}" >/dev/null || missing+=("$dll!$fn")
  done < <(imports "$objdump" "$exe")
  if [ ${#missing[@]} -gt 0 ]; then
    fail "$exe: imports what wine's $arch DLLs do not export: ${missing[*]}"
  fi
}

# The names a DLL exports, read once per DLL (an exe imports about 200 functions of five).
declare -A export_cache
load_exports() {  # objdump dll
  [ -n "${export_cache[$2]+read}" ] && return
  export_cache[$2]=$("$1" -p "$2" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
                     sed -nE 's/^\s*\[ *[0-9]+\] (.*)$/\1/p')
}

check_one i686 "$exe32"
check_one x86_64 "$exe64"

if [ -f "$exe32" ] && [ -f "$exe64" ]; then
  difference=$(diff <(imports i686-w64-mingw32-objdump "$exe32" | grep -vxF -f <(printf '%s\n' "${only_i686[@]}") | sort) \
                    <(imports x86_64-w64-mingw32-objdump "$exe64" | grep -vxF -f <(printf '%s\n' "${only_x86_64[@]}") | sort) |
               grep '^[<>]' || true)
  dlls32=$(imports i686-w64-mingw32-objdump "$exe32" | cut -d'!' -f1 | sort -u | tr '\n' ' ')
  dlls64=$(imports x86_64-w64-mingw32-objdump "$exe64" | cut -d'!' -f1 | sort -u | tr '\n' ' ')
  [ "$dlls32" = "$dlls64" ] || fail "the two builds import different DLLs: 32-bit $dlls32; 64-bit $dlls64"
  [ -z "$difference" ] ||
    fail "the two builds import differently (< 32-bit only, > 64-bit only): $(tr '\n' ' ' <<<"$difference")"
fi
[ $status -eq 0 ] &&
  echo "imports: both builds import the same DLLs ($dlls32) and functions (but for the ABI's ${#only_i686[@]} and ${#only_x86_64[@]} names); every call resolves to an import table; wine's DLLs export them all"
exit $status
