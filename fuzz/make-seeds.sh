#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/<target>/corpus/. Each seed is named
# after what it exercises; run again after changing one. Usage: fuzz/make-seeds.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Hex bytes as binary, e.g. bytes fe 00 21 01 20.
bytes() { for b in "$@"; do printf "\\x$b"; done; }

# A frame around a packet: SOF, the packet's bytes, the XOR of them.
frame() {
    local fcs=0
    for b in "$@"; do fcs=$((fcs ^ 16#$b)); done
    bytes fe "$@" "$(printf %02x $fcs)"
}

# A data indication packet: address, temperature, voltage, reported parent (decimal).
report() {
    printf '0a 46 87 %02x %02x 5a 5a 5a 5a %02x %02x %02x %02x' \
        $(($1 & 255)) $(($1 >> 8)) "$2" "$3" $(($4 & 255)) $(($4 >> 8))
}

seed() { mkdir -p "$here/$1/corpus"; cat > "$here/$1/corpus/$2"; }

# Frame extraction: head byte (low nibble: count of read sizes; high nibble: read size choice),
# the read sizes, then the stream.
{ bytes 00; frame 02 61 01 40 00; } | seed frameextraction ping-response-one-read
{ bytes 00; frame $(report 5183 21 33 0); frame $(report 1 22 30 0); } | seed frameextraction two-reports-one-read
{ bytes 01 01; frame $(report 2 19 31 0); } | seed frameextraction byte-by-byte
{ bytes 03 00 ff 07; bytes 12 34; frame 00 21 01; bytes 56; frame 02 61 01 39 00; } | seed frameextraction timeouts-and-failed-reads
{ bytes 00; bytes fe 0a 46 87 01 02 03; frame 00 21 01; } | seed frameextraction damaged-frame-holds-a-valid-one
{ bytes 02 80 80; frame fd 46 87 $(for i in $(seq 253); do printf '%02x ' $((i & 0x7f)); done); } | seed frameextraction len-253-split
{ bytes d0; frame 00 21 01; bytes fe; } | seed frameextraction read-size-252-trailing-sof
# Damaged frames cost only their SOF while every read brings 255 bytes: the buffer fills up.
{ bytes 00; for i in $(seq 700); do bytes fe 0a 46 87 01 02 03 04 05 06 07 08 09 0a 0b 00; done; frame 00 21 01; } | seed frameextraction damaged-frames-fill-the-buffer
{ bytes 00; for i in $(seq 40); do bytes fe $(printf %02x $((i * 7 & 255))) 46; done; frame 00 21 01; } | seed frameextraction sof-noise

# Log playback: log files as written, and the lines a reader must survive.
{
    printf '# Logging started: Mon Mar 3 10:15:00 2025\n'
    printf '10:15:00 02 61 01 40 00 \n'
    printf '10:15:02 %s \n' "$(report 1 21 33 0)"
    printf '10:15:02 %s \n' "$(report 2 22 31 1)"
    printf '10:15:05 %s \n' "$(report 3 255 255 1)"
    printf '10:15:07 %s \n' "$(report 2 23 30 3)"
    printf '# Logging stopped: Mon Mar 3 10:15:09 2025\n'
} | seed logplayback pro-profile-parent-change
{
    printf '# Logging started: Mon Mar 3 23:59:58 2025\r\n'
    printf '23:59:58 02 61 01 39 00 \r\n'
    printf '23:59:59 %s \r\n' "$(report 5183 21 33 0)"
    printf '00:00:01 %s \r\n' "$(report 31087 20 32 0)"
    printf '00:00:01 %s' "$(report 25907 19 31 0)"
} | seed logplayback tree-addressing-crlf-midnight-no-line-end
{
    printf '\n10:00:00\n10:00:00 \n10:00:01 0a 46 87 01\n10:00:02 zz 61 01\n'
    printf '10:00:03 00 61 01 ff ff ff\n10:00:04 02 61 01 40\n1:2:3 02 61 01 41 00\n'
    printf '25:61:61 %s\n10:00:05 0002 0x61 1 40 0 \n# comment\n' "$(report 7 1 2 0)"
    printf '10:00:06  00 21 01\n10:00:07\t00 21 01\n'
} | seed logplayback malformed-lines
# Date lines at midnight and at the end of summer time, clock steps both ways, and date and
# step lines that are not quite right.
{
    printf '# Logging started: Sat Oct 24 23:59:58 2026\n# Date: 2026-10-24 +0200\n'
    printf '23:59:58 02 61 01 41 00 \n# Date: 2026-10-25 +0200\n'
    printf '00:00:01 %s \n02:59:59 %s \n' "$(report 1 21 33 0)" "$(report 2 22 31 1)"
    printf '# Date: 2026-10-25 +0100\n02:00:00 %s \n' "$(report 1 21 33 0)"
    printf '# Clock stepped by -30 s\n01:59:31 %s \n' "$(report 2 22 31 1)"
    printf '# Clock stepped by 3600 s\n02:59:33 %s \n' "$(report 1 21 33 0)"
    printf '# Date: 2026-13-40 +0100\n# Date: 2026-10-25 +01\n# Clock stepped by x s\n'
    printf '# Clock stepped by -99999999999 s\n03:00:00 %s \n' "$(report 2 22 31 1)"
} | seed logplayback date-and-clock-step-lines

# A line longer than the reader's 64 KB chunk, between two sound ones.
{
    printf '10:00:00 02 61 01 40 00 \n10:00:01 ff 46 87'
    for i in $(seq 24000); do printf ' %02x' $((i & 0x7f)); done
    printf ' \n10:00:02 %s \n' "$(report 1 21 33 0)"
} | seed logplayback line-longer-than-a-read-chunk
# Lines around the longest a reader takes (4096 bytes): one at it and one a byte over, with CR LF,
# then a tail of zero bytes that never ends its line.
{
    printf '10:00:00 02 61 01 40 00 \r\n#'; head -c 4095 /dev/zero | tr '\0' x; printf '\r\n#'
    head -c 4096 /dev/zero | tr '\0' x; printf '\r\n10:00:02 %s \n' "$(report 1 21 33 0)"
    head -c 100000 /dev/zero
} | seed logplayback lines-around-the-longest
# Marks and packet lines that do not read: impossible years, offsets, steps, times and bytes.
{
    printf '# Logging started: Tue Dec 15 10:00:00 1000000\n10:00:00 02 61 01 40 00 \n'
    printf '# Date: 2026-12-16 +2500\n# Date: 2026-12-16 +0160\n# Logging stopped: yesterday\n'
    printf '# Clock stepped by s\n25:61:61 %s \n10:00:01 02 61 01 4g 00 \n' "$(report 1 21 33 0)"
    printf '# Date: 2026-12-16 -1800\n10:00:02 %s \n' "$(report 2 22 31 1)"
} | seed logplayback marks-that-do-not-read

# Node table: operations (low three bits: 0 ping, 7 sweep, else a report; see nodetable.cpp).
bytes 00 01  09 05 00 15 21  0a 0c 00 16 1e  1b 0e 00 17 1f  07 02 | seed nodetable pro-reports-and-sweep
bytes 00 00  01 07 00 15 21  01 08 00 16 1e  01 0c 00 17 1f  01 0d 00 18 20 | seed nodetable tree-addressing-landmarks
bytes 00 01  8a 03 00  0b 01 03 14 1e  0b 01 04 14 1e  0b 02 01 15 1f  07 01 07 03 | seed nodetable routers-replaced-parents
bytes 00 02  06 04 00 15 21 05  0e 00 00 00 00 00  00 03  06 06 01 10 20 02 | seed nodetable short-reports-and-address-zero

# Back-fill: a selector byte (even: a request; odd: a reply), then the payload. The chunk's base
# second is 2026-01-01T00:00:00Z, little-endian.
base="00 b9 55 69 00 00 00 00"
{ bytes 00; printf '{"from":1767225600,"to":1767312000}'; } | seed backfill request-a-day
{ bytes 00; printf '{"from":1767225600,"to":1767232800,"nodes":["0x1A2B","0x0001"]}'; } | seed backfill request-two-nodes
{ bytes 00; printf '{"from":1767225600,"to":1767398401}'; } | seed backfill request-span-too-long
{ bytes 00; printf '{"from":1.5,"to":"x","nodes":[7]}'; } | seed backfill request-wrong-types
# Node 0x1A2B twice a minute apart, then node 0x0001 in the same second as a second report.
{ bytes 01 01 01 00 00 00 00 01 03 00 00 00 $base 3d 2b 1a 00 15 21 01 00 24 3c 16 23 01 00 05 01; } | seed backfill chunk-two-nodes-last
{ bytes 01 01 01 07 00 00 00 00 00 00 00 00 $base; } | seed backfill chunk-empty-not-last
{ bytes 01 01 01 00 00 00 00 01 ff ff ff 7f $base 3d 2b 1a 00; } | seed backfill chunk-count-beyond-its-bytes
{ bytes 01 01 01 00 00 00 00 01 02 00 00 00 $base 21 2b 1a 80 80 80 80 01 20 05; } | seed backfill chunk-seconds-run-on
{ bytes 01 01 02 01; printf busy; } | seed backfill refusal-busy

for target in frameextraction logplayback nodetable backfill; do
    echo "$target: $(ls "$here/$target/corpus" | wc -l) seeds"
done
