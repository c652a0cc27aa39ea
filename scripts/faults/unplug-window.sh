#!/usr/bin/env bash
# Unplug with the window: the monitor runs offscreen on a virtual dongle whose link sits in /dev
# (where the device watcher looks), and the dongle is ended and restarted again and again. After
# each unplug the window's capture must stop (its descriptor of the vanished line closed once the
# device change is handled), it must not spin, and it must not leak descriptors.
# Usage: scripts/faults/unplug-window.sh [CYCLES]   (default 10; needs write access to /dev)
set -uo pipefail
source "$(dirname "$0")/common.sh"
cycles=${1:-10}
cpu_limit_percent=5
[ -x "$bin/kelvaro" ] || { echo "FAIL: $bin/kelvaro not built"; exit 1; }
link=/dev/ttyKelvaroFault$$
: 2>/dev/null >"$link.probe" && rm -f "$link.probe" || { echo "FAIL: cannot write to /dev for the dongle's link"; exit 1; }

start_sim sim --link "$link" --nodes 5 --interval 100 --seed 3
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" QT_LOGGING_RULES='qt.qpa.*=false' \
    "$bin/kelvaro" --port "$link" >"$work/window.out" 2>"$work/window.err" &
window_pid=$!
started_pids+=("$window_pid")
sleep 2

# Descriptors of pseudo-terminals that no longer exist: a line the window still holds.
dead_lines() { ls -l "/proc/$window_pid/fd" 2>/dev/null | grep -c 'pts/.*(deleted)'; }

held=0
for cycle in $(seq "$cycles"); do
    stop_process "$sim_pid"
    # The device change is handled at once, then held off for 2000 ms.
    unplugged_pause "$window_pid" window 3
    [ "$(dead_lines)" -gt 0 ] && held=$((held + 1))
    start_sim sim --link "$link" --nodes 5 --interval 100 --seed "$cycle"
    sleep 1.5
done
last_fds=$(fd_count "$window_pid")
stop_process "$sim_pid"
kill -TERM "$window_pid"
wait "$window_pid" 2>/dev/null

cpu_percent=$(awk -v t="$idle_ticks" -v hz="$ticks_per_second" -v s=$((cycles * 3)) 'BEGIN { printf "%.1f", 100 * t / hz / s }')
summary="$cycles unplugs, the vanished line still held after $held of them, window CPU ${cpu_percent}% over $((cycles * 3)) s unplugged, descriptors $first_fds after the first unplug, at most $max_fds, $last_fds at the end"
if [ "$held" -gt 0 ]; then
    echo "FAIL: the capture did not stop; $summary"
elif [ "$max_fds" -gt "$first_fds" ] || [ "$last_fds" -gt "$first_fds" ]; then
    echo "FAIL: file descriptors leak; $summary"
elif awk -v p="$cpu_percent" -v l="$cpu_limit_percent" 'BEGIN { exit !(p > l) }'; then
    echo "FAIL: the window spins; $summary"
else
    echo "PASS: $summary"
fi
