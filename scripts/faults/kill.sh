#!/usr/bin/env bash
# Kill: the headless capture is killed with SIGKILL in the middle of a flood. The log must be
# complete up to its last line, every line well-formed, its packets those the dongle sent, in
# order, and the log must play back.
# Usage: scripts/faults/kill.sh [SECONDS_BEFORE_THE_KILL]   (default 20)
set -uo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-20}

start_sim sim --rate 1000000 --noise --churn --nodes 200 --seed 9 --sent-log "$work/sent.txt"
start_capture capture "$sim_port" --log "$work/capture.log"
sleep "$seconds"
kill -0 "$capture_pid" 2>/dev/null || { echo "FAIL: the capture ended before the kill: $(tail -n 1 "$work/capture.err")"; exit 1; }
kill -KILL "$capture_pid"
wait "$capture_pid" 2>/dev/null
stop_process "$sim_pid"

log="$work/capture.log"
size=$(stat -c %s "$log")
read -r lines bad < <(awk -f "$(dirname "$0")/wellformed.awk" "$log")
packet_lines "$log" >"$work/logged.txt"
read -r matched explained unexplained forged tail < <(awk -f "$(dirname "$0")/compare-sent.awk" "$work/sent.txt" "$work/logged.txt")
"$bin/kelvaro-cli" replay "$log" >"$work/replay.csv" 2>"$work/replay.err"
replay_status=$?
summary="log of $size bytes, $lines lines, $matched packets logged in order, $unexplained lost, $forged forged by noise"

if [ "$size" -eq 0 ]; then
    echo "FAIL: the log is empty"
elif [ "$(tail -c 1 "$log" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    echo "FAIL: the last line is cut short: $(tail -n 1 "$log" | cut -c 1-60); $summary"
elif [ -n "${bad:-}" ]; then
    echo "FAIL: line $lines is not well-formed ($bad); $summary"
elif ! head -n 1 "$log" | grep -q '^# Logging started: '; then
    echo "FAIL: the log does not begin with its start line; $summary"
elif [ "$matched" -lt 1 ] || [ "$unexplained" -ne 0 ]; then
    echo "FAIL: $summary"
elif [ "$replay_status" -ne 0 ] || [ -s "$work/replay.err" ]; then
    echo "FAIL: replaying the log: exit $replay_status, $(head -n 1 "$work/replay.err"); $summary"
else
    echo "PASS: $summary; it replays cleanly"
fi
