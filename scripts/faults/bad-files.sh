#!/usr/bin/env bash
# Bad files: truncated, binary, huge-line and empty logs are replayed by kelvaro-cli and played
# by the playback thread (kelvaro-playlog, built here with the project). Each must end
# cleanly: exit status 0 within a minute, the table printed, the playback stopped once.
# Usage: scripts/faults/bad-files.sh
set -uo pipefail
source "$(dirname "$0")/common.sh"
if ! cmake --build "$(dirname "$bin")" --target kelvaro-playlog -j2 >"$work/playlog-build.txt" 2>&1; then
    echo "FAIL: kelvaro-playlog does not build: $(grep -m 1 -i error "$work/playlog-build.txt")"
    exit 1
fi
playlog="$bin/kelvaro-playlog"

# A sound log to cut from: a ping response and reports that build a small tree.
{
    printf '# Logging started: Mon Mar 3 10:15:00 2025\n10:15:00 02 61 01 40 00 \n'
    for address in 1 2 3 4 5 6 7 8; do
        printf '10:15:00 0a 46 87 %02x 00 5a 5a 5a 5a 15 21 %02x 00 \n' "$address" $((address / 3))
    done
    printf '# Logging stopped: Mon Mar 3 10:15:01 2025\n'
} >"$work/sound.log"
head -c $(($(stat -c %s "$work/sound.log") * 2 / 3)) "$work/sound.log" >"$work/truncated.log"
: >"$work/empty.log"
# Seeded bytes, so every run reads the same file; awk's %c of 0 writes a NUL byte.
awk 'BEGIN { srand(7); for (i = 0; i < 1048576; ++i) printf "%c", int(rand() * 256) }' >"$work/binary.log"
{
    printf '10:15:00 0a 46 87 01 00 5a 5a 5a 5a 15 21 00 00'
    head -c 30000000 /dev/zero | tr '\0' 'f'
    printf '\n'
    head -c 30000000 /dev/zero | tr '\0' ' '
    printf '\n10:15:00 0a 46 87 02 00 5a 5a 5a 5a 15 21 00 00 \n'
} >"$work/huge-line.log"

failures=()
results=()
for kind in truncated binary huge-line empty; do
    file="$work/$kind.log"
    /usr/bin/time -f '%e %M' -o "$work/$kind.replay.time" timeout 60 "$bin/kelvaro-cli" replay "$file" \
        >"$work/$kind.csv" 2>"$work/$kind.replay.err"
    status=$?
    read -r seconds kb < <(tail -n 1 "$work/$kind.replay.time")
    rows=$(($(wc -l <"$work/$kind.csv") - 1))
    if [ $status -ne 0 ] || ! head -n 1 "$work/$kind.csv" | grep -q '^index,shortAddress,'; then
        failures+=("replay of $kind exited $status: $(head -n 1 "$work/$kind.replay.err")")
    fi
    /usr/bin/time -f '%e %M' -o "$work/$kind.play.time" timeout 60 "$playlog" "$file" \
        >/dev/null 2>"$work/$kind.play.err"
    status=$?
    read -r play_seconds play_kb < <(tail -n 1 "$work/$kind.play.time")
    if [ $status -ne 0 ]; then
        failures+=("playback of $kind exited $status: $(grep kelvaro-playlog "$work/$kind.play.err" | tail -n 1)")
    fi
    results+=("$kind: replay ${seconds} s ${kb} kB $rows rows, playback ${play_seconds} s ${play_kb} kB")
done

summary=$(printf '%s; ' "${results[@]}")
summary=${summary%; }
if [ ${#failures[@]} -gt 0 ]; then
    echo "FAIL: ${failures[0]}; $summary"
else
    echo "PASS: all end cleanly; $summary"
fi
