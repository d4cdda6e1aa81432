#!/bin/sh
# The release build with its story begun at once (TORVELUN_START=story), for a
# measuring kit that starts a program and times it to the first frame of the
# story: without it the title's logo and menu come first and the figure
# measures them. Extra arguments go to the game; TORVELUN_BIN names another
# build. exec keeps the process id the kit watches.
here=$(cd "$(dirname "$0")" && pwd)
TORVELUN_START=story exec "${TORVELUN_BIN:-$here/../../build/release/torvelun}" "$@"
