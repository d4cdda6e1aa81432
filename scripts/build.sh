#!/usr/bin/env bash
# Configures and builds one configuration: release (default), asan or fuzz.
#   scripts/build.sh [release|asan|fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-release}
jobs=$(nproc)
case "$config" in
  release) cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release ;;
  asan) cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTOV_SANITIZE=ON -DTOV_BENCH=OFF ;;
  fuzz) CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DTOV_FUZZ=ON -DTOV_TESTS=OFF -DTOV_BENCH=OFF ;;
  *) echo "unknown configuration: $config" >&2; exit 2 ;;
esac
cmake --build "build/$config" -j "$jobs"
