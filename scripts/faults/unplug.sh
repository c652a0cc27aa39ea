#!/usr/bin/env bash
# Unplug: the virtual dongle is ended during a headless capture, again and again, each time
# under a new capture at the same link path. Like the window's, each capture must end at once
# (within 2 s) with status 1, a line naming the port on standard error, and its log's stop line;
# its standard output must hold only results. (The window, which waits for the dongle to come
# back, is checked by unplug-window.sh.)
# Usage: scripts/faults/unplug.sh [CYCLES]   (default 100)
set -uo pipefail
source "$(dirname "$0")/common.sh"
cycles=${1:-100}

link="$work/dongle"
slowest=0
for cycle in $(seq "$cycles"); do
    start_sim sim --link "$link" --nodes 5 --interval 100 --seed "$cycle"
    start_capture capture "$link" --log "$work/capture.log"
    sleep 0.5
    kill -0 "$capture_pid" 2>/dev/null || { echo "FAIL: cycle $cycle: the capture ended early: $(tail -n 1 "$work/capture.err")"; exit 1; }
    stop_process "$sim_pid"
    [ "$stopped_status" -eq 0 ] || { echo "FAIL: cycle $cycle: the dongle exited with $stopped_status"; exit 1; }
    started=$(date +%s%N)
    for _ in $(seq 40); do
        kill -0 "$capture_pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$capture_pid" 2>/dev/null; then
        echo "FAIL: cycle $cycle: the capture goes on 2 s after its dongle went away"
        exit 1
    fi
    wait "$capture_pid"
    capture_status=$?
    elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
    [ "$elapsed_ms" -gt "$slowest" ] && slowest=$elapsed_ms
    if [ "$capture_status" -ne 1 ]; then
        echo "FAIL: cycle $cycle: the capture exited with $capture_status, not 1"
        exit 1
    elif [ "$(cat "$work/capture.err")" != "kelvaro-cli: lost the line to $link" ]; then
        echo "FAIL: cycle $cycle: the capture said: $(cat "$work/capture.err")"
        exit 1
    elif ! tail -n 1 "$work/capture.log" | grep -q '^# Logging stopped: '; then
        echo "FAIL: cycle $cycle: the log lacks its stop line"
        exit 1
    elif grep -qv -e '^ping ' -e '^report ' -e '^unknown message$' "$work/capture.out"; then
        echo "FAIL: cycle $cycle: standard output holds more than results"
        exit 1
    fi
done
echo "PASS: $cycles unplugs, each capture ended with status 1, the port named and the log closed, at most $slowest ms after its dongle went away"
