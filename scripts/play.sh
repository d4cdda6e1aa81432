#!/usr/bin/env bash
# Sets up this machine, builds the program and the demo game, and starts the
# game on the demo. The demo's install information is a file of its own
# (build/demo/install.ini), so that a real install's file is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release
TOV_TOOLS_DIR=build/release bash scripts/build-demo.sh build/demo
export TORVELUN_INSTALL_INFO="$PWD/build/demo/install.ini"
exec build/release/torvelun "$@"
