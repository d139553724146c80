#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and starts Pelmont.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# Only what the program needs: the executable with its program folder and
# demonstration hair library, the two components it loads and the tool that
# registers them. The test command builds everything else.
setup_all Pelmont pelmont_demo_hairlib strovik kaldrin comrt_register
# Register the program's two components in the user's component store, as an
# installer would, so that the video-capture window finds its control.
for lib in "$BUILD"/Pelmont/libstrovik.so "$BUILD"/Pelmont/libkaldrin.so; do
  "$BUILD/devtools/comrt_register" "$lib" >/dev/null || echo "warning: could not register $lib" >&2
done
log "starting Pelmont"
exec "$BUILD/Pelmont/Pelmont" "$@"
