# shellcheck shell=bash
# Reading an executable's import table; sourced, not run.

# "dll!function" per imported function, the DLL's name in lower case.
imports() {  # objdump exe
  "$1" -p "$2" | awk '
    /^\tDLL Name:/ { dll = tolower($3); next }
    /^\tvma:/ { next }
    dll != "" && /^\t[0-9a-f]+\t/ { print dll "!" $NF; next }
    /^$/ { dll = "" }'
}
