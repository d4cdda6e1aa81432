#!/usr/bin/env bash
# Sets up this machine, builds the program and the demo game, and starts the
# game on the demo. The demo's install information is a file of its own
# (build/demo/install.ini), so that a real install's file is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Only the game and the two tools the demo is built with: the tests and the
# benchmarks are the test command's.
# A player's compiler may be newer than CI's and warn of more: that stops
# no one from playing.
TOV_WERROR=OFF bash scripts/build.sh release torvelun torvelun-demo torvelun-arc
TOV_TOOLS_DIR=build/release bash scripts/build-demo.sh build/demo
export TORVELUN_INSTALL_INFO="$PWD/build/demo/install.ini"
exec build/release/torvelun "$@"
