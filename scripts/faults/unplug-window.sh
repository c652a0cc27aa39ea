#!/usr/bin/env bash
# Unplug with the window: the monitor runs offscreen on a virtual dongle reached through a link
# in a temporary folder, outside /dev, and the dongle is ended and restarted at the same link
# again and again. After each unplug the window's capture must stop (its descriptor of the
# vanished line closed), it must not spin, and it must not leak descriptors; after each restart
# the capture must start again on the new line by itself.
# Usage: scripts/faults/unplug-window.sh [CYCLES]   (default 10)
set -uo pipefail
source "$(dirname "$0")/common.sh"
cycles=${1:-10}
cpu_limit_percent=5
[ -x "$bin/kelvaro" ] || { echo "FAIL: $bin/kelvaro not built"; exit 1; }
link=$work/kelvaro-dongle

start_sim sim --link "$link" --nodes 5 --interval 100 --seed 3
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" QT_LOGGING_RULES='qt.qpa.*=false' \
    "$bin/kelvaro" --port "$link" >"$work/window.out" 2>"$work/window.err" &
window_pid=$!
started_pids+=("$window_pid")
sleep 2

# Descriptors of pseudo-terminals that no longer exist: a line the window still holds.
dead_lines() { ls -l "/proc/$window_pid/fd" 2>/dev/null | grep -c 'pts/.*(deleted)'; }
# Descriptors of the line the virtual dongle serves now: the capture runs on it.
live_line() { ls -l "/proc/$window_pid/fd" 2>/dev/null | grep -c "$sim_port\$"; }

held=0
missed=0
for cycle in $(seq "$cycles"); do
    stop_process "$sim_pid"
    # The reader reports the lost line at once; a device change is held off for 2000 ms.
    unplugged_pause "$window_pid" window 3
    [ "$(dead_lines)" -gt 0 ] && held=$((held + 1))
    start_sim sim --link "$link" --nodes 5 --interval 100 --seed "$cycle"
    sleep 2.5
    [ "$(live_line)" -eq 1 ] || missed=$((missed + 1))
done
# Counted unplugged, as after every unplug: a running capture holds its line.
stop_process "$sim_pid"
unplugged_pause "$window_pid" window 3
last_fds=$(fd_count "$window_pid")
kill -TERM "$window_pid"
wait "$window_pid" 2>/dev/null

cpu_percent=$(awk -v t="$idle_ticks" -v hz="$ticks_per_second" -v s=$((cycles * 3 + 3)) 'BEGIN { printf "%.1f", 100 * t / hz / s }')
summary="$cycles unplugs, the vanished line still held after $held of them, the capture not back after $missed restarts, window CPU ${cpu_percent}% over $((cycles * 3 + 3)) s unplugged, descriptors $first_fds after the first unplug, at most $max_fds, $last_fds at the end"
if [ "$held" -gt 0 ]; then
    echo "FAIL: the capture did not stop; $summary"
elif [ "$missed" -gt 0 ]; then
    echo "FAIL: the capture did not start again; $summary"
elif [ "$max_fds" -gt "$first_fds" ] || [ "$last_fds" -gt "$first_fds" ]; then
    echo "FAIL: file descriptors leak; $summary"
elif awk -v p="$cpu_percent" -v l="$cpu_limit_percent" 'BEGIN { exit !(p > l) }'; then
    echo "FAIL: the window spins; $summary"
else
    echo "PASS: $summary"
fi
