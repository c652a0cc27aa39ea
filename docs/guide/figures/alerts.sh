#!/usr/bin/env bash
# Takes alerts.png, the guide's picture of liveness and alerts: the monitor on a virtual X display,
# capturing from a virtual dongle whose nodes fall silent, come back and change parents, with every
# alert rule switched on and silent nodes kept as lost; then recentlylost.png, the same window
# with the node list's Recently lost tab. Needs xvfb, xdotool and imagemagick.
# Usage: xvfb-run -a -s "-screen 0 1280x900x24" docs/guide/figures/alerts.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Orvitek"
{
    echo "[General]"
    echo "NodeTimeout=10"
    echo "KeepSilentNodes=true"
    echo "[Alerts]"
    for rule in node-silent low-voltage node-returned parent-changed node-joined \
        router-lost-children; do
        echo "$rule=true"
    done
    echo "SilentSeconds=6"
    echo "Notify=false"
} >"$XDG_CONFIG_HOME/Orvitek/ZigBee Kelvaro.conf"
"$bin/kelvaro-sim" --profile 65 --nodes 12 --seed 7 --churn --interval 3000 --link /tmp/kelvaro-alerts >"$work/sim.out" &
sim=$!
sleep 1
"$bin/kelvaro" --port /tmp/kelvaro-alerts >/dev/null 2>&1 &
app=$!
trap 'kill $app $sim 2>/dev/null; wait; rm -rf "$work"' EXIT
sleep 3
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
xdotool windowsize "$window" 1180 860
sleep ${KELVARO_SHOT_AFTER:-79}
# The dongle holds its breath for 4 s: the nodes heard longest ago turn stale beside the lost one.
kill -STOP $sim
sleep 4
import -window "$window" "$here/alerts.png"
# Then the node list's Recently lost tab, clicked where it stands in a window of this size.
xdotool mousemove --window "$window" ${KELVARO_LOST_TAB_AT:-829 123} click 1
sleep 1
import -window "$window" "$here/recentlylost.png"
kill -CONT $sim
