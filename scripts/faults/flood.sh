#!/usr/bin/env bash
# Flood: the virtual dongle sends reports as fast as a pseudo-terminal takes them, with noise and
# churn, while the headless capture logs them. Every frame sent must be logged once and in order,
# and the capture's memory at the end must be within a few MB of its memory after the first
# minute (after half the run when it is shorter than two minutes).
# Usage: scripts/faults/flood.sh [SECONDS]   (default 300; KELVARO_BIN names the programs' folder)
set -uo pipefail
source "$(dirname "$0")/common.sh"
seconds=${1:-300}
growth_limit_kb=4096
settle=$((seconds >= 120 ? 60 : seconds / 2))

start_sim sim --rate 1000000 --noise --churn --nodes 200 --seed 8 --sent-log "$work/sent.txt"
start_capture capture "$sim_port" --log "$work/capture.log"
sleep "$settle"
kill -0 "$capture_pid" 2>/dev/null || { echo "FAIL: the capture ended early: $(tail -n 1 "$work/capture.err")"; exit 1; }
rss_settled=$(rss_kb "$capture_pid")
sleep $((seconds - settle))
kill -0 "$capture_pid" 2>/dev/null || { echo "FAIL: the capture ended early: $(tail -n 1 "$work/capture.err")"; exit 1; }
rss_end=$(rss_kb "$capture_pid")

# Hold the dongle so the capture can read what is still in the line, then stop both.
kill -STOP "$sim_pid"
sleep 2
stop_process "$capture_pid"
capture_status=$stopped_status
kill -CONT "$sim_pid"
stop_process "$sim_pid"
sim_status=$stopped_status

packet_lines "$work/capture.log" >"$work/logged.txt"
read -r matched explained unexplained forged tail < <(awk -f "$(dirname "$0")/compare-sent.awk" "$work/sent.txt" "$work/logged.txt")
sent=$(wc -l <"$work/sent.txt")
growth=$((rss_end - rss_settled))
summary="$sent frames sent in ${seconds} s, $matched logged in order, $unexplained lost, $explained hidden by $forged frames forged by noise, $tail sent after the capture stopped; memory ${rss_settled} kB after ${settle} s, ${rss_end} kB at the end"

if [ "$capture_status" != 0 ] || [ "$sim_status" != 0 ]; then
    echo "FAIL: exit status capture $capture_status, dongle $sim_status; $summary"
elif [ "$matched" -lt 1 ] || [ "$unexplained" -ne 0 ] || [ "$tail" -gt 5000 ]; then
    echo "FAIL: $summary"
elif [ "$growth" -gt "$growth_limit_kb" ]; then
    echo "FAIL: memory grew by $growth kB; $summary"
elif ! tail -n 1 "$work/capture.log" | grep -q '^# Logging stopped: '; then
    echo "FAIL: the log lacks its stop line; $summary"
else
    echo "PASS: $summary"
fi
