#!/usr/bin/env bash
# Takes window.png, the guide's and the AppStream file's picture of the main window: the monitor on
# a virtual X display, capturing from the virtual dongle, resized; the view fits the network. Needs xvfb, xdotool and imagemagick.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/window.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
"$bin/kelvaro-sim" --profile 65 --nodes 12 --seed 7 --link /tmp/kelvaro-dongle >"$work/sim.out" &
sim=$!
sleep 1
"$bin/kelvaro" --port /tmp/kelvaro-dongle >/dev/null 2>&1 &
app=$!
trap 'kill $app $sim 2>/dev/null; wait; rm -rf "$work"' EXIT
sleep 3
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
xdotool windowsize "$window" 1100 720
sleep 12
import -window "$window" "$here/window.png"
