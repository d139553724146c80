#!/usr/bin/env bash
# Sets everything up on a Debian 12 machine and starts Pelmont.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
setup_all
log "starting Pelmont"
exec "$BUILD/Pelmont/Pelmont" "$@"
