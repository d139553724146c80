#!/usr/bin/env bash
# Remakes docs/main-window.png, the README's picture of the main window: the
# program runs under a virtual 1280 x 800 display, lays the first hairstyle of
# the hair library on the demonstration portrait and writes a picture of its
# main window. Run it again whenever the main window changes.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
OUT=${1:-$ROOT/docs/main-window.png}
setup_all Pelmont pelmont_demo_hairlib

# A profile, settings and runtime folder of its own, so the window looks as it
# does on a first start, whatever the user has set.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p -m 0700 "$WORK/runtime"
mkdir -p "$(dirname "$OUT")"
cat > "$WORK/script.txt" <<SCRIPT
hairlist
tryon 0
wait
screenshot $WORK/shot.png
SCRIPT

log "taking the picture"
status=0
env -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config" \
  XDG_DATA_HOME="$WORK/data" QT_QPA_PLATFORM=xcb \
  PELMONT_SCRIPT="$WORK/script.txt" PELMONT_TRACE="$WORK/trace.txt" \
  xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/Pelmont/Pelmont" -qwindowgeometry 1280x800+0+0 || status=$?
if ((status != 0)) || [[ ! -s $WORK/shot.png ]] || grep -q '^script' "$WORK/trace.txt"; then
  echo "error: the program did not take the picture (exit code $status)" >&2
  grep '^script' "$WORK/trace.txt" >&2 || true
  exit 1
fi
cp "$WORK/shot.png" "$OUT"
echo "wrote $OUT"
