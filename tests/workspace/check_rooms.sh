#!/usr/bin/env bash
# The rooms of workspace/ include one way only (see workspace/README.md): each
# room may include the rooms listed for it and the top of workspace/, nothing
# else of workspace/. Prints every include that points the wrong way.
set -u
ws=${1:?usage: check_rooms.sh WORKSPACE_DIR}
declare -A allowed=(
  [tools]=""
  [charts]=""
  [operations]="tools"
  [document]="operations tools"
  [dialogs]="document operations tools charts"
  [commands]="dialogs document operations tools charts"
  [view]="commands dialogs document operations tools charts layers"
  [script]="view commands dialogs document operations tools charts layers"
  [layers]=""
)
bad=0
for room in "${!allowed[@]}"; do
  [[ -d $ws/$room ]] || { echo "missing room $room"; bad=1; continue; }
  while IFS=: read -r file line text; do
    [[ $text =~ \"workspace/([a-z]+)/ ]] && target=${BASH_REMATCH[1]}
    [[ $target == "$room" ]] && continue
    if [[ " ${allowed[$room]} " != *" $target "* ]]; then
      echo "$file:$line: $room includes $target"
      bad=1
    fi
  done < <(grep -rnE '^#include "workspace/[a-z]+/' "$ws/$room" --include='*.h' --include='*.cpp')
done
# The top of workspace/ includes no room.
if grep -nE '^#include "workspace/[a-z]+/' "$ws"/*.h "$ws"/*.cpp; then bad=1; fi
exit $bad
