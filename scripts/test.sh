#!/usr/bin/env bash
# Sets up this machine and runs every test: the release build's tests, the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, a short
# soak of the whole game under them, the threaded tests under ThreadSanitizer,
# and each libFuzzer target for a bounded time (FUZZ_SECONDS, default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=${JOBS:-$(nproc)}

# The unit tests each take one of as many "cpu" slots as there are jobs; the
# end-to-end runs, which mostly wait on their window (a fifth of a core each),
# take one of four "display" slots instead and so run beside them.
run_ctest() {
  local slots="$PWD/$1/test-slots.json" displays=4
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cpu": [{"id": "0", "slots": %d}], "display": [{"id": "0", "slots": %d}]}]}\n' \
    "$jobs" "$displays" > "$slots"
  ctest --test-dir "$1" --output-on-failure -j "$((jobs + displays))" --resource-spec-file "$slots"
}

echo "== release"
bash scripts/build.sh release
run_ctest build/release

echo "== asan+ubsan"
bash scripts/build.sh asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_ctest build/asan

echo "== soak (shortened; scripts/soak.sh runs the full one)"
# A short run cannot wait out the sanitizer's quarantine filling (a few
# hundred MB over the first tens of thousands of frames), which would read as
# growth or hide it by the machine's speed: the quarantine is held small, so
# that what grows after the warm-up is the game's own. 8000 frames: a fast
# machine played 4000 in 14 s, before the warm-up ended, and measured nothing.
SOAK_ASAN_OPTIONS=${SOAK_ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:quarantine_size_mb=16} \
  SOAK_SKIP_BUILD=1 SOAK_TOOLS_DIR=build/release SOAK_SEED=${SOAK_SEED:-1} SOAK_WARMUP=20 bash scripts/soak.sh "${SOAK_FRAMES:-8000}"

echo "== tsan (the sound, host and application tests: the window, timer, audio, movie and loader threads)"
# Each program runs whole in one process: a thread that one test leaves
# running (the FFmpeg closer, the font loader) meets the tests after it, as it
# meets the rest of the game.
tsan_programs=(test_sound test_host test_host_unload test_app)
bash scripts/build.sh tsan "${tsan_programs[@]}"
for program in "${tsan_programs[@]}"; do
  echo "-- $program"
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "build/tsan/tests/$program"
done

echo "== fuzz"
bash scripts/build.sh fuzz
seconds=${FUZZ_SECONDS:-20}
# Each target runs on one core, so as many run at once as there are jobs; each
# one's output is kept apart and shown in turn once all have run.
logs=build/fuzz/logs
rm -rf "$logs"
mkdir -p "$logs"
shopt -s nullglob
targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
  (
    rc=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" "${seeds[@]}" > "$logs/$name.log" 2>&1 || rc=$?
    echo "$rc" > "$logs/$name.rc"
  ) &
done
wait
failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  echo "-- $name for ${seconds}s"
  if [ "$(cat "$logs/$name.rc" 2>/dev/null)" = 0 ]; then
    tail -n 12 "$logs/$name.log"
  else
    cat "$logs/$name.log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets failed: ${failed[*]} (their logs are in $logs)" >&2
  exit 1
fi
echo "all configurations passed"
