#!/usr/bin/env bash
# Takes window-de.png, the guide's picture of the main window in German: the monitor under a German
# locale on a virtual X display, capturing from the virtual dongle. Needs xvfb, xdotool and imagemagick.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/window-de.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
"$bin/kelvaro-sim" --profile 65 --nodes 12 --seed 7 --link /tmp/kelvaro-dongle-de >"$work/sim.out" &
sim=$!
sleep 1
LANG=de_DE.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$bin/kelvaro" --port /tmp/kelvaro-dongle-de >/dev/null 2>&1 &
app=$!
trap 'kill $app $sim 2>/dev/null; wait; rm -rf "$work"' EXIT
sleep 3
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
xdotool windowsize "$window" 1100 720
sleep 12
import -window "$window" "$here/window-de.png"
