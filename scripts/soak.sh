#!/usr/bin/env bash
# The soak run: the whole game under AddressSanitizer and LeakSanitizer on the
# fake window and the null audio output, for FRAMES frames (default 100000) of
# seeded random input on the demo. SOAK_SEED replays a run; the seed is
# printed first either way. Fails on a sanitizer report, a failed save or load,
# or resident memory that grows after the warm-up (SOAK_WARMUP seconds,
# default 300: the sanitizer's own allocator fills its quarantine and caches
# over the first minutes of a run, about 30,000 frames, and only then does the
# game's resident size show its own course).
# SOAK_TOOLS_DIR names the build whose tools build the demo (build/asan by
# default); the game that runs is the sanitizer build's either way.
# SOAK_OUT names the run's folder (build/asan/soak by default), so that runs
# of several seeds at once keep apart their installs, saves and locks.
#   scripts/soak.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-100000}
if [ "${SOAK_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/build.sh asan
fi
out=${SOAK_OUT:-build/asan/soak}
rm -rf "$out"
mkdir -p "$out/run"
chmod 700 "$out/run"
out=$(cd "$out" && pwd)
TOV_TOOLS_DIR=${SOAK_TOOLS_DIR:-build/asan} bash scripts/build-demo.sh "$out/demo" >/dev/null
args=(--frames "$frames" --warmup "${SOAK_WARMUP:-300}")
[ -n "${SOAK_SEED:-}" ] && args+=(--seed "$SOAK_SEED")
[ -n "${SOAK_MAX_GROWTH_MB:-}" ] && args+=(--max-growth "$SOAK_MAX_GROWTH_MB")
TORVELUN_INSTALL_INFO="$out/demo/install.ini" XDG_RUNTIME_DIR="$out/run" \
  ASAN_OPTIONS=${SOAK_ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1} UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build/asan/torvelun-soak "${args[@]}"
