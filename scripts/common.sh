# Shared by the scripts of this folder. Sourced, not run.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${PELMONT_BUILD_DIR:-$ROOT/build}
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/pelmont
# Parallel jobs: every core, unless PELMONT_JOBS says otherwise (a shared machine).
JOBS=${PELMONT_JOBS:-$(nproc)}

# The same ccache rule on every clone, so a fresh clone reuses earlier work.
export CCACHE_BASEDIR=$ROOT
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime

log() { printf '\n== %s\n' "$*"; }

# phase NAME COMMAND...: runs the command and adds its wall time and CPU time
# (user + sys of every process it ran) to the summary that phase_summary prints.
# A failing command ends the script as it would without phase (set -e).
PHASES=()
phase() {
  local name=$1; shift
  local st t0 c0
  read -ra st < /proc/$$/stat; c0=$((st[15] + st[16])); t0=$(date +%s)
  "$@"
  read -ra st < /proc/$$/stat
  PHASES+=("$(awk -v n="$name" -v w=$(($(date +%s) - t0)) -v c=$((st[15] + st[16] - c0)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%-26s wall %5d s   CPU %6.1f min", n, w, c / hz / 60 }')")
  log "${PHASES[-1]}"
}
phase_summary() {
  log "time per phase"
  printf '%s\n' "${PHASES[@]}"
}

# Install every package named in scripts/packages/*.txt that is missing.
install_packages() {
  local pkgs=() missing=() p
  while read -r p; do [[ -n $p ]] && pkgs+=("$p"); done < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$ROOT"/scripts/packages/*.txt | sort -u)
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    log "installing ${#missing[@]} packages: ${missing[*]}"
    local sudo=; [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
      -o DPkg::Lock::Timeout=600 "${missing[@]}"
  fi
}

# Configure one build folder: configure_tree DIR [cmake options...]
configure_tree() {
  local dir=$1; shift
  if [[ ! -f $dir/build.ninja ]]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
  else
    cmake "$dir" "$@" >/dev/null
  fi
}

# Build targets of a configured folder (every target when none is named): build_targets DIR [target...]
build_targets() {
  local dir=$1; shift
  if (($#)); then
    cmake --build "$dir" -j "$JOBS" --target "$@"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
}

# Configure and build every target of one build folder: build_tree DIR [cmake options...]
build_tree() {
  configure_tree "$@"
  build_targets "$1"
}

# The demonstration portrait: the public-domain astronaut portrait that Debian's
# python3-skimage package carries, taken from the package file without installing it.
make_demo_portrait() {
  local out=$BUILD/Pelmont/demo/Model1.jpg
  [[ -s $out ]] && return 0
  mkdir -p "$CACHE" "$(dirname "$out")"
  if [[ ! -s $CACHE/astronaut.png ]]; then
    local tmp; tmp=$(mktemp -d)
    if (cd "$tmp" && apt-get download python3-skimage >/dev/null 2>&1); then
      dpkg-deb --fsys-tarfile "$tmp"/python3-skimage_*.deb \
        | tar -x -C "$tmp" --wildcards '*/skimage/data/astronaut.png'
      cp "$(find "$tmp" -name astronaut.png | head -n1)" "$CACHE/astronaut.png"
    fi
    rm -rf "$tmp"
  fi
  if [[ -s $CACHE/astronaut.png ]]; then
    convert "$CACHE/astronaut.png" -quality 92 "$out"
  else
    echo "warning: the demonstration portrait could not be fetched; demo/Model1.jpg is missing" >&2
  fi
}

# Options of the normal build folder; the test command on CI builds it without
# debug information (nobody debugs there), everyone else keeps it.
BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMONT_DEBUG_INFO=full)

# Install, build and lay out the program folder: setup_all [target...]
# (every target when none is named).
setup_all() {
  phase "install packages" install_packages
  log "building in $BUILD"
  phase "configure" configure_tree "$BUILD" "${BUILD_OPTIONS[@]}"
  phase "build" build_targets "$BUILD" "$@"
  make_demo_portrait
}
