#!/usr/bin/env bash
# Takes month.png, the guide's picture of a month at a time: five daily logs of a 30-node PRO
# network (nodes change parents now and then, one joins on the fourth day) and a note beside
# them in a folder, opened with `kelvaro FOLDER`, the note passed over, the playback sought into
# the fourth day. Needs xvfb, xdotool, imagemagick and python3.
# Usage: xvfb-run -a -s "-screen 0 1280x800x24" docs/guide/figures/month.sh [BIN_DIR] [PNG] [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../../build/bin}
out=${2:-$here/month.png}
work=$(mktemp -d)
logs=${3:-$work/greenhouse}
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME" "$logs"
trap 'kill $(jobs -p) 2>/dev/null; wait; rm -rf "$work"' EXIT
python3 - "$logs" <<'PY'
import datetime, os, random, sys
random.seed(4)
folder = sys.argv[1]
routers = [0x0101, 0x0102, 0x0103, 0x0104]
nodes = [0x0101 + i for i in range(30)]
parent = {n: 0 if n in routers else random.choice(routers) for n in nodes}
def report(t, address, up, temp):
    return t.strftime('%H:%M:%S') + " 0a 46 87 %02x %02x 00 00 00 00 %02x 1e %02x %02x \n" % (
        address & 255, address >> 8, temp, up & 255, up >> 8)
for day in range(5):
    d = datetime.datetime(2026, 12, 1) + datetime.timedelta(days=day)
    lines = ['# Logging started: ' + d.strftime('%a %b %-d %H:%M:%S %Y') + '\n',
             '# Network: serial:KV-0042\n', d.strftime('%H:%M:%S') + ' 02 61 01 41 00 \n']
    if day == 3:
        nodes.append(0x0140)
        parent[0x0140] = 0x0102
    t = d + datetime.timedelta(seconds=5)
    while t.date() == d.date():
        if random.random() < 0.02:
            moved = random.choice([n for n in nodes if n not in routers])
            parent[moved] = random.choice(routers)
        for n in nodes:
            if n in routers or random.random() < 0.3:
                lines.append(report(t, n, parent[n], random.randint(18, 24)))
        t += datetime.timedelta(minutes=1)
    lines.append('# Logging stopped: ' + (d + datetime.timedelta(hours=23, minutes=59, seconds=59))
                 .strftime('%a %b %-d %H:%M:%S %Y') + '\n')
    with open(os.path.join(folder, 'greenhouse-%s.log' % d.strftime('%Y-%m-%d')), 'w') as f:
        f.writelines(lines)
with open(os.path.join(folder, 'notes.txt'), 'w') as f:
    f.write('battery changes: see the binder\n')
PY
[ -n "${KELVARO_LOGS_ONLY:-}" ] && { trap - EXIT; exit 0; }
"$bin/kelvaro" "$logs" >/dev/null 2>&1 &
sleep 4
window=$(xdotool search --onlyvisible --name "ZigBee Kelvaro" | head -n 1)
# The note is named in a box of its own; the logs play on behind it.
xdotool key --window "$(xdotool search --onlyvisible --name "Open log file" | head -n 1)" Return \
    || true
sleep 1
xdotool windowfocus --sync "$window" || true
xdotool key F6
sleep 1
# Into the fourth day: the timeline runs from 235 to 590 at y 553 in the window's first size.
xdotool mousemove 505 553 click 1
sleep ${KELVARO_SHOT_AFTER:-4}
import -window root "$out"
