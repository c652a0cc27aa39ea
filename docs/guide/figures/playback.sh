#!/usr/bin/env bash
# Takes playback.png, the guide's picture of the playback bar: the monitor on a virtual X display
# playing a generated log of a small network from the command line, paused mid-log. Needs xvfb,
# xdotool and imagemagick.
# Usage: xvfb-run -a -s "-screen 0 1280x900x24" docs/guide/figures/playback.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
log=$work/greenhouse-2026-12-16.log
# The network of network.log, its nodes reporting in turn once a second for ten minutes.
mapfile -t reports < <(grep -o ' 0a 46 87 .*' "$here/network.log")
{
    echo "# Logging started: Wed Dec 16 14:00:00 2026"
    echo "# Date: 2026-12-16 +0100"
    echo "14:00:00 02 61 01 40 00 "
    for ((s = 1; s <= 600; s++)); do
        fields=(${reports[s % ${#reports[@]}]})
        fields[9]=$(printf "%02x" $((0x14 + s % 6)))
        echo "$(date -u -d "@$((14 * 3600 + s))" +%H:%M:%S) ${fields[*]} "
    done
} >"$log"
"$bin/kelvaro" "$log" >/dev/null 2>&1 &
app=$!
trap 'kill $app 2>/dev/null; wait; rm -rf "$work"' EXIT
sleep 3
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
xdotool windowsize "$window" 1180 860
sleep ${KELVARO_SHOT_AFTER:-40}
xdotool windowfocus --sync "$window" || true
xdotool key F6
sleep 1
import -window "$window" "$here/playback.png"
