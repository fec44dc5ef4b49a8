#!/usr/bin/env bash
# Checks that a built launcher is a GUI program that imports only DLLs Windows never looks
# for beside the program (no libgcc, libstdc++ or winpthread DLLs either):
# - Windows' known DLLs (HKLM\System\CurrentControlSet\Control\Session Manager\KnownDLLs):
#   always taken from the system folder;
# - api-ms-win-* API sets: names the loader maps to system DLLs, never files it searches.
# COMCTL32, UXTHEME, WINDOWSCODECS, VERSION and the like are not known DLLs: a copy planted
# beside the program would be loaded first, so the launcher loads them at run time from the
# system folder (the common controls through the manifest's side-by-side assembly), and must
# not import them (platform/win32/system_library.h).
set -euo pipefail
objdump=$1 exe=$2
known='^(KERNEL32|USER32|GDI32|SHELL32|SHLWAPI|OLE32|OLEAUT32|COMBASE|ADVAPI32|SECHOST|RPCRT4|COMDLG32|IMM32|MSVCRT|SHCORE|WS2_32|api-ms-win-[a-z0-9-]+)\.dll$'
# Loaded from the system folder when first called (platform/win32/shell_functions.h), never
# imported: the first paint needs none of them.
at_run_time='^(SHELL32)\.dll$'
info=$("$objdump" -p "$exe")
subsystem=$(grep -E '^Subsystem' <<<"$info" | awk '{print $2}')
status=0
if [ "$subsystem" != 00000002 ]; then echo "$exe: not a GUI program (subsystem $subsystem)"; status=1; fi
while read -r dll; do
  if ! grep -qiE "$known" <<<"$dll"; then
    echo "$exe: imports $dll, which is not one of Windows' known DLLs"
    status=1
  fi
  if grep -qiE "$at_run_time" <<<"$dll"; then echo "$exe: imports $dll, which it should load when first called"; status=1; fi
done < <(grep 'DLL Name' <<<"$info" | awk '{print $3}')
# Task dialogs and the progress bar need version 6 of the common controls, which only the
# manifest's side-by-side dependency gives.
if ! grep -qa 'Microsoft.Windows.Common-Controls' "$exe"; then
  echo "$exe: its manifest does not name the common controls' side-by-side assembly"
  status=1
fi
# Per-monitor awareness, v2 with the fallbacks Windows documents: the window follows each
# monitor's scale itself, so that the system never stretches it as a bitmap.
if ! grep -qa '>PerMonitorV2, PerMonitor</dpiAwareness>' "$exe" || ! grep -qa '>true/pm</dpiAware>' "$exe"; then
  echo "$exe: its manifest does not ask for per-monitor DPI awareness (v2, then v1, then true/pm)"
  status=1
fi
[ $status -eq 0 ] && echo "$exe: GUI, imports $(grep 'DLL Name' <<<"$info" | awk '{print $3}' | tr '\n' ' ')"
exit $status
