#!/usr/bin/env bash
# Takes dark.png and scale2.png, the guide's pictures of the window in the dark colours and on a
# screen of twice the pixel density: the monitor on a virtual X display, capturing from the
# virtual dongle. Needs xvfb, xdotool and imagemagick.
# Usage: xvfb-run -a -s "-screen 0 2400x1600x24" docs/guide/figures/theme.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/Orvitek"
"$bin/kelvaro-sim" --profile 65 --nodes 12 --seed 7 --link /tmp/kelvaro-theme >"$work/sim.out" &
sim=$!
app=
trap 'kill $app $sim 2>/dev/null; wait; rm -rf "$work"' EXIT
sleep 1

# shot NAME WIDTH HEIGHT [VARIABLE=VALUE...]: runs the monitor with the variables set and takes
# its window once the network is in.
shot() {
    local name=$1 width=$2 height=$3
    shift 3
    env "$@" "$bin/kelvaro" --port /tmp/kelvaro-theme >/dev/null 2>&1 &
    app=$!
    sleep 3
    local window
    window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
    xdotool windowsize "$window" "$width" "$height"
    sleep 12
    import -window "$window" "$here/$name"
    kill $app
    wait $app || true
    app=
}

printf '[General]\nColourScheme=dark\n' >"$XDG_CONFIG_HOME/Orvitek/ZigBee Kelvaro.conf"
shot dark.png 1100 720
printf '[General]\nColourScheme=desktop\n' >"$XDG_CONFIG_HOME/Orvitek/ZigBee Kelvaro.conf"
shot scale2.png 2200 1440 QT_SCALE_FACTOR=2
