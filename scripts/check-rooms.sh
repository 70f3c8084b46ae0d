#!/usr/bin/env bash
# Fails when a source file includes a header of a room it may not include.
# Each room (a folder of src/) names the rooms below it that it may use;
# tests beside the code may also use what their fixtures need.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A may=(
  [base]=""
  [platform]="base"
  [geos]="base"
  [disk]="base"
  [archive]="base disk"
  [containers]="base platform disk archive"
  [console]="base platform"
  [docscan]="base platform geos console"
  [fonts]="base platform geos console docscan"
  [report]="base platform geos console docscan fonts"
  [cmdline]="base platform console"
  [config]="base platform geos console docscan fonts cmdline"
  [search]="base platform console cmdline"
  [driver]="base platform geos console docscan fonts report cmdline config search containers"
)
bad=0
while IFS= read -r file; do
  room="${file#src/}"
  room="${room%%/*}"
  [ "$room" = "main.cc" ] && continue
  if [ -z "${may[$room]+set}" ]; then
    echo "$file: room '$room' has no place in scripts/check-rooms.sh" >&2
    bad=1
    continue
  fi
  while IFS= read -r target; do
    [ "$target" = "$room" ] && continue
    case " ${may[$room]} " in *" $target "*) ;; *)
      echo "$file includes $target/, which $room/ may not use" >&2
      bad=1
      ;;
    esac
  done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file")
done < <(find src -mindepth 2 \( -name '*.cc' -o -name '*.h' \) ! -name '*_test.cc' | sort)
exit "$bad"
