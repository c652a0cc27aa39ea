# Checks that every line of a packet log is well-formed: a start or stop line, or a packet line
# "hh:mm:ss " followed by LEN + 3 byte fields "xx ", where LEN is the first of them. Prints the
# number of lines and the first bad line's number and text, if any.
{
    if ($0 ~ /^# Logging (started|stopped): /) { ++lines; next }
    ok = $0 ~ /^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]( [0-9a-f][0-9a-f])+ $/
    if (ok) {
        len = 0
        hex = "0123456789abcdef"
        len = (index(hex, substr($2, 1, 1)) - 1) * 16 + index(hex, substr($2, 2, 1)) - 1
        ok = NF - 1 == len + 3
    }
    if (!ok) { print NR " bad " NR ": " substr($0, 1, 80); bad = 1; exit }
    ++lines
}
END { if (!bad) print lines + 0 }
