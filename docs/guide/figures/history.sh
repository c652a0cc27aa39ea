#!/usr/bin/env bash
# Takes history.png, the guide's picture of a node's 30 days: the companion captures a virtual
# dongle's network for 30 days of its own time in one minute into a history store, then the monitor
# captures the same network into that store, the node 0x4992 is picked in the list and the
# charts are set to the last 30 days. Needs xvfb, xdotool and imagemagick; the window's first size
# on a 1280x800 screen places the clicks.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/history.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT

# 30 days in 60 s: the clocks run 43,200 times as fast, a report every 10 minutes of that time.
"$bin/kelvaro-sim" --profile 65 --nodes 12 --seed 7 --churn --interval 14 --link "$work/fast" \
    >"$work/fast.out" &
fast=$!
sleep 1
"$bin/kelvaro-cli" capture "$work/fast" --time-scale 43200 \
    --start-time "$(date -d '-30 days' --iso-8601=seconds)" --seconds $((30 * 86400)) \
    --store "$work/history.sqlite" >/dev/null
kill $fast

"$bin/kelvaro-sim" --profile 65 --nodes 12 --seed 7 --churn --link "$work/dongle" >"$work/sim.out" &
sleep 1
"$bin/kelvaro" --port "$work/dongle" --store "$work/history.sqlite" >/dev/null 2>&1 &
sleep 6
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
click() { xdotool mousemove "$1" "$2" click 1; sleep 1.5; }
click 930 260   # the node list's row of 0x4992
click 1176 127  # the node list closed, so the details take its room
click 930 331   # the charts' span chooser
xdotool key Down Down Return
sleep 3
import -window "$window" "$here/history.png"
