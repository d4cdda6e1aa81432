#!/usr/bin/env bash
# Configures and builds one configuration: release (default), asan, tsan or
# fuzz; with targets named, only those and what they need.
#   scripts/build.sh [release|asan|tsan|fuzz] [target...]
# tsan builds the threaded tests (sound, host, application) when no target is
# named.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
jobs=${JOBS:-$(nproc)}
# Warnings are errors (TOV_WERROR=OFF in the environment turns that off, for a
# compiler newer than the one CI uses).
werror=-DTOV_WERROR=${TOV_WERROR:-ON}
# The ThreadSanitizer and libFuzzer builds are clang's, with line tables only:
# a report's stack names file and line all the same, and the variables' debug
# information would only lengthen their compile.
lines=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
case "$config" in
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "$werror" ;;
  asan) cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOV_SANITIZE=ON -DTOV_BENCH=OFF "$werror" ;;
  tsan) CC=clang-14 CXX=clang++-14 cmake -S . -B build/tsan -G Ninja "${lines[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DTOV_TSAN=ON -DTOV_BENCH=OFF "$werror" ;;
  fuzz) CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja "${lines[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DTOV_FUZZ=ON -DTOV_TESTS=OFF -DTOV_BENCH=OFF "$werror" ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
shift || true
targets=("$@")
[ "$config" = tsan ] && [ ${#targets[@]} -eq 0 ] && targets=(test_sound test_host test_host_unload test_app)
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "build/$config" -j "$jobs" --target "${targets[@]}"
else
  cmake --build "build/$config" -j "$jobs"
fi
