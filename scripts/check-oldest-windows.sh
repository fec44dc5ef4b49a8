#!/usr/bin/env bash
# Reads the launcher's executables, never runs them, and holds every system function they
# use to the table platform/win32/system_functions.tsv:
# - every function an exe imports is in the table as imported, and the Windows that the
#   table gives for it is no newer than the oldest supported one: the system's loader
#   refuses to start an exe that imports a function it lacks ("entry point not found");
# - every function an exe looks up at run time (a name, held in the exe as text, that a DLL
#   the exe names exports) is in the table as looked up, and one newer than the oldest
#   supported Windows names its fallback;
# - a function the table does not list fails, so every new one is a decision someone made
#   and wrote down; given a 32-bit and a 64-bit exe, so does a row that neither uses;
# - each exe's manifest names exactly the Windows versions from the oldest supported one
#   on (supportedOS), and the README names the same oldest one.
# Which DLLs export a name is read from Debian's wine of the exe's architecture.
#
#   scripts/check-oldest-windows.sh [exe...]   (default: build/win32 and build/win64 Korvel.exe)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
table=$root/platform/win32/system_functions.tsv
[ $# -gt 0 ] || set -- "$root/build/win32/Korvel.exe" "$root/build/win64/Korvel.exe"
dlls_i686=${KORVEL_WINE32_DLLS:-/usr/lib/i386-linux-gnu/wine/i386-windows}
dlls_x86_64=${KORVEL_WINE64_DLLS:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$1"; status=1; }

windows_names=("Windows 2000" "Windows XP" "Windows XP with SP1" "Windows Vista" "Windows 7"
               "Windows 8" "Windows 8.1" "Windows 10" "Windows 10 1607" "Windows 10 1703"
               "Windows 11")
rank() {  # Windows name -> its place in the list above, or nothing
  local i
  for i in "${!windows_names[@]}"; do [ "${windows_names[$i]}" = "$1" ] && { echo "$i"; return; }; done
}
# The manifest's supportedOS ids, oldest first: Vista, 7, 8, 8.1, 10 and 11.
declare -A supported_os_id=(
  ["Windows Vista"]="e2011457-1546-43c5-a5fe-008deee3d3f0"
  ["Windows 7"]="35138b9a-5d96-4fbd-8e2d-a2440225f93a"
  ["Windows 8"]="4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38"
  ["Windows 8.1"]="1f676c76-80e1-4239-95bb-83d0f6d0da78"
  ["Windows 10"]="8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a")
os_order=("Windows Vista" "Windows 7" "Windows 8" "Windows 8.1" "Windows 10")

oldest=$(awk -F'\t' '$1 == "oldest supported" { print $2 }' "$table")
oldest_rank=$(rank "$oldest")
[ -n "$oldest_rank" ] || { echo "$table: no 'oldest supported' line naming a known Windows"; exit 1; }

# The table's rows, checked once: dll, function, how, Windows, page, fallback.
declare -A how_of windows_of fallback_of used
while IFS=$'\t' read -r dll fn how windows page fallback; do
  [ -z "$dll" ] || [[ $dll == \#* ]] || [ "$dll" = "oldest supported" ] && continue
  key="$dll!$fn"
  [ -z "${how_of[$key]+x}" ] || fail "$table: $key is there twice"
  case $how in
    imported | "looked up" | "imported or looked up") ;;
    *) fail "$table: $key: how is '$how', not imported, looked up, or imported or looked up" ;;
  esac
  [ -n "$(rank "$windows")" ] || fail "$table: $key: '$windows' is not one of the Windows names it knows"
  [ -n "$page" ] || fail "$table: $key: no documentation page"
  how_of[$key]=$how windows_of[$key]=$windows fallback_of[$key]=${fallback:--}
done <"$table"

# shellcheck source=pe-imports.sh
source "$(dirname "${BASH_SOURCE[0]}")/pe-imports.sh"

# "dll!function" per name that the exe holds as text and that a system DLL it names (as
# text, in either encoding, or as an import) exports, but for the names it imports: what
# the code passes to GetProcAddress. The symbol table is stripped first: only the exe's data
# counts.
looked_up() {  # arch exe dlls-folder
  local arch=$1 exe=$2 dlls=$3 stripped=$work/stripped.exe dll
  "$arch-w64-mingw32-strip" -o "$stripped" "$exe"
  strings -a "$stripped" | sort -u >"$work/ascii"
  { strings -a "$stripped"; strings -a -el "$stripped"; } >"$work/texts"
  imports "$arch-w64-mingw32-objdump" "$exe" >"$work/imports"
  cut -d'!' -f2 "$work/imports" | sort -u >"$work/imported-names"
  { ls "$dlls" | grep -i '\.dll$' | grep -ioF -f - "$work/texts" || true; cut -d'!' -f1 "$work/imports"; } |
    tr 'A-Z' 'a-z' | sort -u >"$work/named-dlls"
  while read -r dll; do
    [ -f "$dlls/$dll" ] || continue
    "$arch-w64-mingw32-objdump" -p "$dlls/$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -nE 's/^\s*\[ *[0-9]+\] (.*)$/\1/p' | sort -u |
      comm -12 - "$work/ascii" | comm -23 - "$work/imported-names" | sed "s/^/$dll!/"
  done <"$work/named-dlls"
}

arches=()
for exe in "$@"; do
  [ -f "$exe" ] || { fail "$exe: missing"; continue; }
  case $(x86_64-w64-mingw32-objdump -f "$exe" | sed -n 's/.*file format //p') in
    pei-i386) arch=i686 dlls=$dlls_i686 ;;
    pei-x86-64) arch=x86_64 dlls=$dlls_x86_64 ;;
    *) fail "$exe: neither a 32-bit nor a 64-bit Windows exe"; continue ;;
  esac
  [ -d "$dlls" ] || { fail "$dlls: missing (the $arch wine: scripts/install-deps.sh)"; continue; }
  arches+=("$arch")
  missing=() newer=() misfiled=()
  while read -r key; do
    used[$key]=1
    if [ -z "${how_of[$key]+x}" ]; then missing+=("$key (imported)")
    elif [ "${how_of[$key]}" = "looked up" ]; then misfiled+=("$key is imported, not looked up")
    elif [ "$(rank "${windows_of[$key]}")" -gt "$oldest_rank" ]; then newer+=("$key (${windows_of[$key]})")
    fi
  done < <(imports "$arch-w64-mingw32-objdump" "$exe" | sort -u)
  # A name that several named DLLs export is one look-up: any row of it will do.
  declare -A seen_name=()
  while IFS='!' read -r dll fn; do
    key="$dll!$fn"
    if [ -n "${how_of[$key]+x}" ]; then
      used[$key]=1
      seen_name[$fn]=row
      [ "${how_of[$key]}" != imported ] || misfiled+=("$key is looked up, not imported")
      if [ "$(rank "${windows_of[$key]}")" -gt "$oldest_rank" ] && [ "${fallback_of[$key]}" = - ]; then
        fail "$exe: $key (${windows_of[$key]}) is looked up with no fallback in the table"
      fi
    elif [ -z "${seen_name[$fn]+x}" ]; then
      seen_name[$fn]=$key
    fi
  done < <(looked_up "$arch" "$exe" "$dlls")
  for fn in "${!seen_name[@]}"; do
    [ "${seen_name[$fn]}" = row ] || missing+=("${seen_name[$fn]} (looked up)")
  done
  unset seen_name
  [ ${#missing[@]} -eq 0 ] ||
    fail "$exe: not in $table (add each with the oldest Windows its documentation gives): ${missing[*]}"
  [ ${#newer[@]} -eq 0 ] ||
    fail "$exe: imports what $oldest lacks, so it would not start there (look it up, with a fallback): ${newer[*]}"
  [ ${#misfiled[@]} -eq 0 ] || fail "$exe: the table says otherwise: ${misfiled[*]}"

  # The manifest inside the exe: the supportedOS ids from the oldest supported Windows on.
  expected=() found=()
  started=
  for os in "${os_order[@]}"; do
    [ "$os" = "$oldest" ] && started=1
    [ -n "$started" ] && expected+=("${supported_os_id[$os]}")
  done
  mapfile -t found < <(grep -aoE 'supportedOS Id="\{[0-9a-f-]+\}"' "$exe" | grep -oE '[0-9a-f]{8}-[0-9a-f-]+' | sort -u)
  [ "$(printf '%s\n' "${expected[@]}" | sort)" = "$(printf '%s\n' "${found[@]}")" ] ||
    fail "$exe: its manifest's supportedOS ids (${found[*]}) are not those of $oldest and later (${expected[*]})"
done

# A row that neither architecture uses is out of date.
if [[ " ${arches[*]} " == *" i686 "* && " ${arches[*]} " == *" x86_64 "* ]]; then
  stale=()
  for key in "${!how_of[@]}"; do [ -n "${used[$key]+x}" ] || stale+=("$key"); done
  [ ${#stale[@]} -eq 0 ] || fail "$table: no exe uses these any more (remove them): ${stale[*]}"
fi

grep -q "oldest supported Windows is $oldest SP1" "$root/README.md" ||
  fail "README.md: does not say that the oldest supported Windows is $oldest SP1, as $table does"

[ $status -eq 0 ] &&
  echo "oldest Windows: every function that $* import(s) or look(s) up is in the table; all imported ones are in $oldest; the newer ones looked up have fallbacks; the manifests and the README name $oldest"
exit $status
