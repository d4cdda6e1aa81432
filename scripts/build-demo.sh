#!/usr/bin/env bash
# Builds the demo game into OUT_DIR: its five archives and install.ini, the
# install information that TORVELUN_INSTALL_INFO can point the game at.
#   scripts/build-demo.sh OUT_DIR
# TOV_TOOLS_DIR may name a build folder that already holds torvelun-demo and
# torvelun-arc; otherwise the release build makes those two first.
# OUT_DIR/stage keeps the files as packed; the game's own files in OUT_DIR
# (sys/, save/) are left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: scripts/build-demo.sh OUT_DIR" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)

tools=${TOV_TOOLS_DIR:-}
if [ -z "$tools" ]; then
  bash "$root/scripts/build.sh" release torvelun-demo torvelun-arc
  tools=$root/build/release
fi
for tool in torvelun-demo torvelun-arc; do
  if [ ! -x "$tools/$tool" ]; then
    echo "build-demo: $tools/$tool is missing" >&2
    exit 1
  fi
done

stage=$out/stage
rm -rf "$stage"
"$tools/torvelun-demo" stage "$root/demo" "$stage"

# Pictures and texts shrink under LZSS to a tenth or less; the sounds hardly
# shrink at all, so their archives store them plain.
pack() {
  local archive=$1 folder=$2 compress=$3
  local files=("$stage/$folder"/*)
  if [ ! -e "${files[0]}" ]; then
    echo "build-demo: the demo has nothing for $archive" >&2
    exit 1
  fi
  "$tools/torvelun-arc" pack $compress "$out/$archive" "${files[@]}"
}
pack Script.arc script --compress
pack Pict.arc pict --compress
pack Bgm.arc bgm ""
pack Se.arc se ""
pack Voice.arc voice ""
# Movies are plain files in the install folder's Movie folder.
mkdir -p "$out/Movie"
cp "$stage"/movie/* "$out/Movie/"

info=$out/install.ini
cat > "$info.tmp" <<INFO
INSTALL_PATH=$out/
SCRIPT_ARC=$out/Script.arc
PICT_ARC=$out/Pict.arc
BGM_ARC=$out/Bgm.arc
SE_ARC=$out/Se.arc
VOICE_ARC=$out/Voice.arc
INSTALL_TYPE=0
MEDIA_TYPE=DEMO
INFO
mv "$info.tmp" "$info"
echo "demo built in $out"
