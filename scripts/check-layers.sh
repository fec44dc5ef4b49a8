#!/usr/bin/env bash
# Checks that every include of the product's code points down the layers, never up:
#   app/ -> update/ -> handover/ -> config/ -> platform/ -> ui/
# (app/ may use every layer below it, update/ handover/ and those below, and so on);
# platform/win32/ implements platform/ and may also use resources/. ui/ is the pure model
# of the window and includes nothing of the product but itself.
# Inside platform/win32/ the same holds one level down:
#   platform/win32/window/ -> platform/win32/system/ -> platform/win32/
# the splash window and its parts may use the system services, the services never the
# window, and both use what lies in platform/win32/ itself (the owners, the DLL loader,
# text conversion, the type of the message-pumping wait), which uses neither.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {  # folder of the including file -> the folders it may include
  case $1 in
    app) echo "app update handover config platform ui resources \
               platform/win32 platform/win32/system platform/win32/window" ;;
    update) echo "update handover config platform ui" ;;
    handover) echo "handover config platform ui" ;;
    config) echo "config platform ui" ;;
    platform/win32/window) echo "platform/win32/window platform/win32/system platform/win32 \
                                 platform ui resources" ;;
    platform/win32/system) echo "platform/win32/system platform/win32 platform ui" ;;
    platform/win32) echo "platform/win32 platform ui" ;;
    platform) echo "platform ui" ;;
    ui) echo "ui" ;;
  esac
}

status=0
while IFS= read -r file; do
  from=$(dirname "$file")
  may=$(allowed "$from")
  if [ -z "$may" ]; then
    echo "$file: in a folder that has no place in the layers (add it to scripts/check-layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    to=$(dirname "$target")
    ok=no
    for folder in $may; do [ "$to" = "$folder" ] && ok=yes; done
    # app/winmain.cpp wires the real system: it alone of app/ includes platform/win32/.
    case $to in
      platform/win32 | platform/win32/*)
        [ "$from" = app ] && [ "$(basename "$file")" != winmain.cpp ] && ok=no ;;
    esac
    if [ $ok = no ]; then
      echo "$file:$line: includes \"$target\", against the direction of the layers"
      status=1
    fi
  done < <(grep -n -oE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/')
done < <(git ls-files 'app/*.h' 'app/*.cpp' 'update/*' 'handover/*' 'config/*' 'platform/*' 'ui/*' |
         grep -E '\.(h|cpp)$')
[ $status -eq 0 ] && echo "layers: every include points down (app -> update -> handover -> config -> platform -> ui;" \
  "platform/win32: window -> system -> what both use)"
exit $status
