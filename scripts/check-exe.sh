#!/usr/bin/env bash
# Checks that a built launcher is a GUI program whose imports are all Windows' own DLLs
# (no libgcc, libstdc++ or winpthread DLLs).
set -euo pipefail
objdump=$1 exe=$2
# Loaded when first called, not at start: the first paint needs none of them.
delayed='^(SHELL32|COMCTL32|UXTHEME)\.dll$'
allowed='^(KERNEL32|USER32|GDI32|SHELL32|SHLWAPI|COMCTL32|COMDLG32|OLE32|OLEAUT32|ADVAPI32|UXTHEME|WINDOWSCODECS|MSVCRT|VERSION|api-ms-win-[a-z0-9-]+)\.dll$'
info=$("$objdump" -p "$exe")
subsystem=$(grep -E '^Subsystem' <<<"$info" | awk '{print $2}')
status=0
if [ "$subsystem" != 00000002 ]; then echo "$exe: not a GUI program (subsystem $subsystem)"; status=1; fi
while read -r dll; do
  if ! grep -qiE "$allowed" <<<"$dll"; then echo "$exe: imports $dll"; status=1; fi
  if grep -qiE "$delayed" <<<"$dll"; then echo "$exe: imports $dll at start"; status=1; fi
done < <(grep 'DLL Name' <<<"$info" | awk '{print $3}')
[ $status -eq 0 ] && echo "$exe: GUI, imports $(grep 'DLL Name' <<<"$info" | awk '{print $3}' | tr '\n' ' ')"
exit $status
