# Compares the packets a capture logged (file 2) with the frames the virtual dongle sent
# (file 1), both one packet per line as log byte fields. Every sent frame must be logged once and
# in order; noise can forge a frame whose bytes reach into the real frames after it, so a run of
# missed frames counts as explained only right after a logged packet that was never sent.
# Prints: matched, explained, unexplained, forged, tail (sent after the last logged frame).
# -v window=N looks that many frames ahead for a logged one (400 unless given).
function trim(s) { sub(/[ \r]+$/, "", s); return s }
FNR == NR { sent[++sentCount] = trim($0); next }
{
    packet = trim($0)
    found = 0
    for (k = next_; k <= sentCount && k < next_ + window; ++k) {
        if (sent[k] == packet) { found = k; break }
    }
    if (!found) { ++forged; afterForged = 1; next }
    gap = found - next_
    if (gap > 0) { if (afterForged) explained += gap; else unexplained += gap }
    ++matched
    next_ = found + 1
    afterForged = 0
}
BEGIN { next_ = 1; if (!window) window = 400 }
END {
    printf "%d %d %d %d %d\n", matched, explained + 0, unexplained + 0, forged + 0, sentCount - next_ + 1
}
