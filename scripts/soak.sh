#!/usr/bin/env bash
# A week in an hour: the headless capture runs against the virtual dongle's 1000 nodes for a
# compressed week (the capture's clocks run 168 times as fast, the nodes report as much more
# often), under a time zone whose summer time starts and ends within that week, with the wall
# clock stepped 30 s back, the dongle re-appearing under a new name, ten minutes of full disk and,
# when mosquitto is installed, ten minutes without the broker. The capture keeps its reading store
# on the logs' tmpfs, so the full disk hits both. It passes when no node was swept (every node
# keeps reporting), no packet was lost outside the gap the log marks, every log file of the week
# replays cleanly, the capture's memory at the end is within 10 MB of its memory after the first
# day, and the store passes its integrity check, lacks no report of the week's logs beyond what
# its gap events count as lost (a copy of it takes the logs in) and keeps to 24 bytes a reading.
# Not part of the test run.
# Usage: scripts/soak.sh [--hours H] [--nodes N]   (defaults 1 and 1000; KELVARO_BIN names the
# programs' folder). The full disk needs a small tmpfs: run as root, or where unshare -rm works.
set -uo pipefail
hours=1
nodes=1000
while [ $# -gt 0 ]; do
    case "$1" in
        --hours) hours=$2; shift ;;
        --nodes) nodes=$2; shift ;;
        *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

# The tmpfs needs a mount namespace of our own unless we are root.
if [ "$(id -u)" -ne 0 ] && [ -z "${KELVARO_SOAK_NAMESPACE:-}" ]; then
    exec env KELVARO_SOAK_NAMESPACE=1 unshare -rm bash "$0" --hours "$hours" --nodes "$nodes"
fi
source "$(dirname "$0")/faults/common.sh"

day=86400
week=$((7 * day))
scale=$(awk -v h="$hours" 'BEGIN { printf "%.3f", 168 / h }')
# Real seconds for a span of the capture's own seconds.
real() { awk -v s="$1" -v k="$scale" 'BEGIN { printf "%.3f", s / k }'; }
# Summer time from day 100 (10 April) 02:00 to day 103 (13 April) 03:00, a rule rather than a zone
# name so that no time-zone database is needed; the week starts on 8 April at noon.
export TZ="CET-1CEST,J100/2,J103/3"
start_epoch=$(date -d "2026-04-08 12:00:00" +%s)
# Each node reports every 5 minutes of the capture's time; one silent for an hour is swept.
report_every=300
node_timeout=3600
interval_ms=$(awk -v s="$report_every" -v k="$scale" 'BEGIN { printf "%d", s * 1000 / k }')

logs="$work/logs"
store="$logs/soak.sqlite"
mkdir -p "$logs"
if ! mount -t tmpfs -o size=256m kelvaro-soak "$logs"; then
    echo "FAIL: cannot mount a tmpfs for the log (run as root, or where unshare -rm works)"
    exit 1
fi
started_mount=1
# KEEP_WORK keeps the logs too, copied out of the tmpfs.
trap 'touch "$work/stop"; kill -TERM "$(cat "$work/capture.pid" 2>/dev/null)" 2>/dev/null; [ -n "${KEEP_WORK:-}" ] && cp -r "$logs" "$work/logs-kept"; umount "$logs" 2>/dev/null; cleanup' EXIT

broker_args=()
broker_pid=
if command -v mosquitto >/dev/null; then
    broker_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$broker_port" >"$work/mosquitto.conf"
    start_broker() {
        mosquitto -c "$work/mosquitto.conf" >>"$work/mosquitto.out" 2>&1 &
        broker_pid=$!
        started_pids+=("$broker_pid")
    }
    start_broker
    # Listening before the first capture connects.
    for _ in $(seq 50); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1', $broker_port), 1)" 2>/dev/null && break
        sleep 0.1
    done
    broker_args=(--mqtt "mqtt://127.0.0.1:$broker_port" --mqtt-id soak)
fi

soak_started=$(date +%s.%N)
# The capture's own time now, in seconds since the week's start.
sim_now() { awk -v a="$soak_started" -v b="$(date +%s.%N)" -v k="$scale" 'BEGIN { printf "%d", (b - a) * k }'; }
# Waits until the capture's time reaches the given second of the week.
wait_until() {
    local target=$1 left
    left=$(awk -v a="$soak_started" -v b="$(date +%s.%N)" -v k="$scale" -v t="$target" \
        'BEGIN { l = t / k - (b - a); printf "%.3f", (l > 0 ? l : 0) }')
    sleep "$left"
}

link="$work/dongle"
clock_step_at=$((3 * day))
# The capture runs as its service does: started again ten seconds (of the week) after it ends, on
# the link that follows the dongle; each start takes up the week's clock where it has got to, with
# the 30 s step still to come at its moment of the week.
supervise() {
    local n=0 now step_args status
    while [ ! -e "$work/stop" ]; do
        n=$((n + 1))
        now=$(sim_now)
        step_args=()
        [ "$now" -lt "$clock_step_at" ] && step_args=(--clock-step "$((clock_step_at - now)):-30")
        "$bin/kelvaro-cli" capture "$link" --log "$logs/soak.log" --rotate daily \
            --time-scale "$scale" --start-time "$(date -d "@$((start_epoch + now))" +%Y-%m-%dT%H:%M:%S)" \
            --node-timeout "$node_timeout" --store "$store" "${step_args[@]}" "${broker_args[@]}" \
            >"$work/capture-$n.out" 2>"$work/capture-$n.err" &
        echo $! >"$work/capture.pid"
        wait $!
        status=$?
        echo "$status $(tail -n 1 "$work/capture-$n.err")" >>"$work/capture-ends"
        [ -e "$work/stop" ] && break
        sleep "$(real 10)"
    done
}
capture_pid() { cat "$work/capture.pid"; }
sim_incarnation=0
plug() {
    sim_incarnation=$((sim_incarnation + 1))
    start_sim "sim-$sim_incarnation" --link "$link" --nodes "$nodes" --interval "$interval_ms" \
        --seed 7 --sent-log "$work/sent-$sim_incarnation.txt"
}
# The dongle is pulled out; what it had sent but the line still held is lost, as with a real one.
# Notes how many packets the logs hold once the capture has ended, so that each dongle's frames
# are compared with what was logged while it was plugged in.
unplug() {
    local ended
    ended=$(cat "$work/capture-ends" 2>/dev/null | wc -l)
    stop_process "$sim_pid"
    for _ in $(seq 100); do
        [ "$(cat "$work/capture-ends" 2>/dev/null | wc -l)" -gt "$ended" ] && break
        sleep 0.05
    done
    cat "$logs"/soak-*.log | grep -cv '^#' >>"$work/plugged-boundaries"
}

plug
supervise &
supervisor_pid=$!
echo "soak: $nodes nodes, a week at ${scale}x (about $hours h), reports every ${interval_ms} ms, logs in $logs"

# Half a day in, the dongle comes back under another name.
wait_until $((day / 2))
unplug
plug

wait_until $((day + day / 2))
rss_day=$(rss_kb "$(capture_pid)")

# Day 4: ten minutes of full disk.
wait_until $((4 * day))
head -c 300M /dev/zero >"$logs/filler" 2>/dev/null
sleep "$(real 600)"
rm -f "$logs/filler"

# Day 6: ten minutes without the broker.
if [ -n "$broker_pid" ]; then
    wait_until $((6 * day))
    stop_process "$broker_pid"
    sleep "$(real 600)"
    start_broker
fi

wait_until "$week"
rss_end=$(rss_kb "$(capture_pid)")
touch "$work/stop"
unplug
wait "$supervisor_pid"

# Every frame each dongle sent, against the packets logged while it was plugged in.
files=$(ls "$logs"/soak-*.log)
for file in $files; do packet_lines "$file"; done >"$work/logged.txt"
matched=0
unexplained=0
in_line=0
from=1
k=0
while read -r to; do
    k=$((k + 1))
    sed -n "${from},${to}p" "$work/logged.txt" >"$work/logged-$k.txt"
    # A line the full disk cut short reads as a packet never sent; the frames after it count as
    # missing all the same.
    # The window reaches past the longest gap a full disk can leave.
    read -r m e u _ t < <(awk -v window=100000 -f "$(dirname "$0")/faults/compare-sent.awk" "$work/sent-$k.txt" "$work/logged-$k.txt")
    matched=$((matched + m))
    unexplained=$((unexplained + e + u))
    in_line=$((in_line + t))
    from=$((to + 1))
done <"$work/plugged-boundaries"
cat "$work"/sent-*.txt >"$work/sent.txt"
gap_packets=$(cat $files | awk '/^# Log gap: / { n += $4 } END { print n + 0 }')
removed=$(cat "$work"/capture-*.out | grep -c '^removed ')
# A line cut by the full disk is ended before the gap line and skipped as malformed; nothing else.
replay_failures=
malformed=0
for file in $files; do
    "$bin/kelvaro-cli" replay "$file" >/dev/null 2>"$work/replay.err" || replay_failures+=" $(basename "$file")"
    malformed=$((malformed + $(awk '/malformed lines skipped/ { n += $(NF - 3) } END { print n + 0 }' "$work/replay.err")))
done
gap_lines=$(cat $files | grep -c '^# Log gap: ')
[ "$malformed" -gt "$gap_lines" ] && replay_failures+=" ($malformed malformed lines for $gap_lines gaps)"
# The store's bytes before anything else opens it; a write-ahead log left over counts as well.
store_bytes=$(cat "$store" "$store-wal" 2>/dev/null | wc -c)
store_failures=$(cat "$work"/capture-*.err | grep -c 'history not written')
store_check=$("$bin/kelvaro-cli" history --check --store "$store" 2>&1)
store_check_status=$?
read -r store_gaps store_lost < <(sed -n 's/.* store gaps: \([0-9]*\), readings lost in them: \([0-9]*\)$/\1 \2/p' <<<"$store_check")
# The logs into a copy: a report they hold that the store does not comes in new. The reports it
# held already are a floor for what the store holds (it may hold those of the log's own gap too),
# so the bytes a reading reckoned on them are if anything too many.
cp "$store" "$work/store-copy.sqlite"
[ -e "$store-wal" ] && cp "$store-wal" "$work/store-copy.sqlite-wal"
store_import=$("$bin/kelvaro-cli" import --store "$work/store-copy.sqlite" $files 2>"$work/import.err")
store_import_status=$?
read -r store_new store_held < <(sed -n 's/.*: \([0-9]*\) new, \([0-9]*\) held already$/\1 \2/p' <<<"$store_import")
bytes_per_reading=$(awk -v b="$store_bytes" -v n="${store_held:-0}" 'BEGIN { if (n > 0) printf "%.2f", b / n; else print "n/a" }')
store_summary="store: ${store_held:-?} readings held, $store_bytes bytes, $bytes_per_reading bytes a reading, ${store_new:-?} new on import, ${store_lost:-?} lost in ${store_gaps:-?} store gaps, $store_failures stretches it could not be written"
growth=$((rss_end - rss_day))
starts=$(wc -l <"$work/capture-ends")
summary="$starts capture starts; $(wc -l <"$work/sent.txt") frames sent over $(echo $files | wc -w) daily logs, $matched logged in order, $unexplained missing, $gap_packets counted in the log's gap lines, $in_line in the line when a dongle was pulled; $removed nodes swept; memory ${rss_day} kB after the first day, ${rss_end} kB at the end; $store_summary"
date_lines=$(cat $files | grep -c '^# Date: ')
step_lines=$(cat $files | grep -c '^# Clock stepped by ')

# Every capture but the last ended because its dongle went away (or was not there yet).
unexpected=$(head -n -1 "$work/capture-ends" | grep -cv -e 'lost the line' -e 'cannot open' -e 'no ping response')
if [ "$unexpected" -ne 0 ]; then
    echo "FAIL: captures ended for other reasons: $(head -n -1 "$work/capture-ends" | grep -v -e 'lost the line' -e 'cannot open' -e 'no ping response' | head -n 3)"
elif [ "$removed" -ne 0 ]; then
    echo "FAIL: nodes were swept although every node kept reporting; $summary"
elif [ "$unexplained" -ne "$gap_packets" ] || [ "$gap_packets" -eq 0 ]; then
    echo "FAIL: packets lost outside the marked gap (or no gap marked); $summary"
elif [ "$in_line" -gt $((2 * 2000)) ]; then
    echo "FAIL: more packets lost at the unplugs than a line holds; $summary"
elif [ -n "$replay_failures" ]; then
    echo "FAIL: logs that do not replay:$replay_failures; $summary"
elif [ "$growth" -gt 10240 ]; then
    echo "FAIL: memory grew by $growth kB; $summary"
elif ! grep -qh '^# Date: 2026-04-10 +0200' $files || ! grep -qh '^# Date: 2026-04-13 +0100' $files; then
    echo "FAIL: the summer time's start or end has no date line ($(cat $files | grep '^# Date: ' | sort -u | tr '\n' ';')); $summary"
elif [ "$step_lines" -lt 1 ]; then
    echo "FAIL: the 30 s step left no line in the log; $summary"
elif [ "$store_check_status" -ne 0 ] || [ -z "$store_gaps" ]; then
    echo "FAIL: the store does not pass its check: $store_check; $summary"
elif [ "$store_import_status" -ne 0 ] || [ -z "$store_held" ]; then
    echo "FAIL: the week's logs do not import into a copy of the store: $(tail -n 1 "$work/import.err"); $summary"
elif [ "$store_new" -gt "$store_lost" ]; then
    echo "FAIL: the store lacks reports outside its gaps; $summary"
elif [ "$store_held" -eq 0 ] || awk -v b="$store_bytes" -v n="$store_held" 'BEGIN { exit !(b > 24 * n) }'; then
    echo "FAIL: the store holds more than 24 bytes a reading; $summary"
else
    echo "PASS: $summary; $date_lines date lines, $step_lines clock-step lines"
fi
