#!/usr/bin/env bash
# Takes fit-100.png and fit-1000.png, the guide's pictures of a network of 100 and of 1000 nodes
# as the monitor fits them into a 1280 x 800 window: the monitor on a virtual X display,
# capturing from the virtual dongle under a PRO profile. Needs xvfb, xdotool and imagemagick.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/fit.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT

for nodes in 100 1000; do
    link=$work/dongle-$nodes
    # Every node reports within the first two seconds, so the whole network stands at once.
    # Seed 3 grows the fullest network the virtual dongle makes (861 nodes of 1000 asked for).
    "$bin/kelvaro-sim" --profile 65 --nodes "$nodes" --seed 3 --interval 2000 --link "$link" \
        >"$work/sim-$nodes.out" &
    sim=$!
    sleep 1
    "$bin/kelvaro" --port "$link" >/dev/null 2>&1 &
    app=$!
    sleep 3
    window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
    xdotool windowmove "$window" 0 0 windowsize "$window" 1280 800
    sleep 6
    import -window "$window" "$here/fit-$nodes.png"
    kill $app $sim
    wait $app $sim 2>/dev/null || true
done
