#!/usr/bin/env bash
# Takes remote-sites.png, the guide's picture of watched sites: two companions capture virtual
# dongles and publish them to a local mosquitto as "Boiler house" and "Pump room", with alert
# rules on so that their silent nodes raise alerts; the monitor captures a third dongle, watches
# the broker (--remote), opens both sites from its dialog and shows the boiler house's tab.
# Needs xvfb, xdotool, imagemagick and mosquitto.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/remote.sh [BIN_DIR] [PNG]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
out=${2:-$here/remote-sites.png}
port=${KELVARO_BROKER_PORT:-18883}
work=$(mktemp -d)
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Orvitek"
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT
# The companions follow the window's settings: silent nodes raise alerts, and are kept as lost.
{
    echo "[General]"
    echo "NodeTimeout=10"
    echo "KeepSilentNodes=true"
    echo "[Alerts]"
    echo "node-silent=true"
    echo "SilentSeconds=6"
    echo "Notify=false"
} >"$XDG_CONFIG_HOME/Orvitek/ZigBee Kelvaro.conf"

mosquitto -p "$port" >"$work/broker.log" 2>&1 &
sleep 1
url=mqtt://127.0.0.1:$port
"$bin/kelvaro-sim" --profile 65 --nodes 14 --seed 3 --churn --interval 2000 --link "$work/boiler" \
    >/dev/null &
"$bin/kelvaro-sim" --profile 65 --nodes 6 --seed 5 --interval 2000 --link "$work/pump" >/dev/null &
"$bin/kelvaro-sim" --profile 65 --nodes 10 --seed 7 --link "$work/local" >/dev/null &
sleep 1
"$bin/kelvaro-cli" capture "$work/boiler" --mqtt "$url" --mqtt-id A --site-name "Boiler house" \
    >/dev/null 2>&1 &
"$bin/kelvaro-cli" capture "$work/pump" --mqtt "$url" --mqtt-id B --site-name "Pump room" \
    >/dev/null 2>&1 &
sleep ${KELVARO_SITES_RUN:-25}

"$bin/kelvaro" --port "$work/local" --remote "$url" >/dev/null 2>&1 &
sleep 6
# The dialog lists the sites with the focus on the list: select both, open them (the first one's
# tab is shown), close it.
dialog=$(xdotool search --onlyvisible --name "Watch remote sites" | head -n 1)
xdotool windowfocus --sync "$dialog" key ctrl+a alt+o
sleep 1
xdotool key Escape
sleep ${KELVARO_SHOT_AFTER:-45}
import -window root "$out"
