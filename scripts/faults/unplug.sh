#!/usr/bin/env bash
# Unplug: during one headless capture the virtual dongle is ended and started again, at the
# same link path, again and again. The capture must survive, hold no more file descriptors at the
# end than after the first unplug, and its reader must not spin on the vanished port: its CPU
# time while nothing is plugged in stays near zero.
# Usage: scripts/faults/unplug.sh [CYCLES]   (default 100)
set -uo pipefail
source "$(dirname "$0")/common.sh"
cycles=${1:-100}
idle_seconds=0.5
cpu_limit_percent=5

link="$work/dongle"
start_sim sim --link "$link" --nodes 5 --interval 100 --seed 3
start_capture capture "$link" --log "$work/capture.log"
sleep 1

for cycle in $(seq "$cycles"); do
    stop_process "$sim_pid"
    [ "$stopped_status" -eq 0 ] || { echo "FAIL: cycle $cycle: the dongle exited with $stopped_status"; exit 1; }
    unplugged_pause "$capture_pid" capture "$idle_seconds"
    start_sim sim --link "$link" --nodes 5 --interval 100 --seed "$cycle"
    sleep 0.2
done
last_fds=$(fd_count "$capture_pid")
stop_process "$sim_pid"
stop_process "$capture_pid"
capture_status=$stopped_status

idle_total=$(awk -v n="$cycles" -v s="$idle_seconds" 'BEGIN { print n * s }')
cpu_percent=$(awk -v t="$idle_ticks" -v hz="$ticks_per_second" -v s="$idle_total" 'BEGIN { printf "%.1f", 100 * t / hz / s }')
summary="$cycles unplugs, capture CPU ${cpu_percent}% over ${idle_total} s unplugged, file descriptors $first_fds after the first unplug, at most $max_fds, $last_fds at the end"

if [ "$capture_status" -ne 0 ]; then
    echo "FAIL: the capture exited with $capture_status ($(tail -n 1 "$work/capture.err")); $summary"
elif [ "$max_fds" -gt "$first_fds" ] || [ "$last_fds" -gt "$first_fds" ]; then
    echo "FAIL: file descriptors leak; $summary"
elif awk -v p="$cpu_percent" -v l="$cpu_limit_percent" 'BEGIN { exit !(p > l) }'; then
    echo "FAIL: the reader spins; $summary"
elif ! tail -n 1 "$work/capture.log" | grep -q '^# Logging stopped: '; then
    echo "FAIL: the log lacks its stop line; $summary"
else
    echo "PASS: $summary"
fi
