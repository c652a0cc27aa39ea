#!/usr/bin/env bash
# Takes compare.png, the guide's picture of what changed: the five daily logs of month.sh opened
# as one folder, sought into the fourth day, and compared from their start to there in the
# What changed dock. Needs xvfb, xdotool, imagemagick and python3.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/compare.sh [BIN_DIR] [PNG]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
out=${2:-$here/compare.png}
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT
KELVARO_LOGS_ONLY=1 "$here/month.sh" "$bin" "$out" "$work/greenhouse"
rm "$work/greenhouse/notes.txt"
"$bin/kelvaro" "$work/greenhouse" >/dev/null 2>&1 &
sleep 4
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
xdotool windowfocus --sync "$window" || true
xdotool key F6
sleep 1
# Into the fourth day on the timeline (the window at its first size), then View > What changed,
# From a day later than the start, and Compare.
xdotool mousemove 505 553 click 1
sleep 3
xdotool key alt+v w
sleep 2
[ -n "${KELVARO_DOCK_SHOT:-}" ] && import -window root "$KELVARO_DOCK_SHOT"
xdotool mousemove ${KELVARO_FROM_DAY_AT:-204 513} click 1
xdotool key Up
sleep 0.5
xdotool mousemove ${KELVARO_COMPARE_AT:-521 512} click 1
sleep ${KELVARO_SHOT_AFTER:-5}
import -window root "$out"
