#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get into a fresh Debian 12 root made by
# debootstrap (minbase), and runs the programs there: kelvaro --version, kelvaro-cli replay on a
# small log, and kelvaro-sim --count 10 captured by kelvaro-cli. Needs root (debootstrap, chroot,
# mount) and the network to reach the Debian mirror that apt already uses. Ends with one line,
# PASS: ... or FAIL: ....
# Usage: scripts/package-check.sh [--deb FILE] [--keep]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deb=""
keep=no
while [ $# -gt 0 ]; do
    case "$1" in
        --deb) deb=$(realpath "$2"); shift ;;
        --keep) keep=yes ;;
        *) echo "package-check.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot need root; run it with sudo"
"$here/scripts/install-packages.sh" debootstrap || fail "could not install debootstrap"

if [ -z "$deb" ]; then
    deb=$("$here/scripts/package.sh" | tail -n 1) || fail "scripts/package.sh did not build the package"
fi
[ -f "$deb" ] || fail "no package at '$deb'"

# The Debian mirror of apt's own bookworm sources, in either format; the main one otherwise.
mirror() {
    local uri
    uri=$(awk '/^URIs:/ { uris = $2 } /^Suites:/ && / bookworm( |$)/ { print uris; exit }' \
              /etc/apt/sources.list.d/*.sources 2>/dev/null)
    [ -n "$uri" ] || uri=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' \
                               /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
    echo "${uri:-http://deb.debian.org/debian}"
}

root=$(mktemp -d /var/tmp/kelvaro-check.XXXXXX)
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null; done
    if [ "$keep" = yes ]; then echo "The root stays at $root" >&2; else rm -rf "$root"; fi
}
log=$root.log
trap 'cleanup; rm -f "$log"' EXIT

echo "Making a Debian 12 minbase root from $(mirror) in $root" >&2
# The downloaded packages are kept for the next run; the root itself is new every time.
cache=/var/cache/kelvaro-package-check
mkdir -p "$cache"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$root" "$(mirror)" >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; fail "debootstrap could not make the root"; }
for fs in proc dev dev/pts; do
    case $fs in
        proc) mount -t proc proc "$root/proc" ;;
        *) mount --bind "/$fs" "$root/$fs" ;;
    esac || fail "could not mount /$fs in the root"
    mounted+=("$root/$fs")
done

cp "$deb" "$root/tmp/" || fail "could not copy the package into the root"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
echo "Installing $(basename "$deb") with apt-get" >&2
{ in_root apt-get update -q && in_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"; } >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; fail "apt-get could not install the package"; }
installed=$(in_root dpkg-query -W -f='${Version}' kelvaro) || fail "dpkg does not list kelvaro"

version=$(in_root env QT_QPA_PLATFORM=offscreen kelvaro --version 2>&1) ||
    fail "kelvaro --version failed: $version"
[ "$version" = "ZigBee Kelvaro $installed" ] || fail "kelvaro --version said '$version'"

# The guide's sample network: a short log of a dozen nodes.
cp "$here/docs/guide/figures/network.log" "$root/tmp/network.log"
table=$(in_root kelvaro-cli replay /tmp/network.log 2>&1) || fail "kelvaro-cli replay failed: $table"
rows=$(($(printf '%s\n' "$table" | wc -l) - 1))
[ "$(printf '%s\n' "$table" | head -n 1 | cut -d, -f1-3)" = "index,shortAddress,parentAddress" ] &&
    [ "$rows" -gt 1 ] || fail "kelvaro-cli replay printed no node table: $table"

# The virtual dongle sends ten reports after the first ping and exits once they have been read.
cat >"$root/tmp/capture.sh" <<'INNER'
kelvaro-sim --count 10 --link /tmp/dongle >/tmp/sim.out 2>/tmp/sim.err &
sim=$!
for _ in $(seq 50); do [ -e /tmp/dongle ] && break; sleep 0.1; done
kelvaro-cli capture /tmp/dongle --log /tmp/capture.log --seconds 4 >/tmp/capture.out 2>/tmp/capture.err
status=$?
# The dongle leaving after its reports ends the capture as a pulled-out dongle does.
[ $status -eq 1 ] && [ "$(cat /tmp/capture.err)" = "kelvaro-cli: lost the line to /tmp/dongle" ] && status=0
wait $sim || status=$?
exit $status
INNER
in_root sh /tmp/capture.sh ||
    fail "the capture from kelvaro-sim failed: $(cat "$root"/tmp/sim.err "$root"/tmp/capture.err 2>/dev/null)"
reports=$(grep -c "^report " "$root/tmp/capture.out")
[ "$reports" -eq 10 ] || fail "kelvaro-cli capture printed $reports reports of the 10 sent"
grep -q "^ping " "$root/tmp/capture.out" || fail "kelvaro-cli capture printed no ping response"
replayed=$(in_root kelvaro-cli replay /tmp/capture.log 2>&1) ||
    fail "the captured log does not replay: $replayed"

packages=$(in_root dpkg-query -W -f='.\n' | wc -l)
echo "PASS: $(basename "$deb") installed by apt-get into a fresh Debian 12 minbase root" \
     "($packages packages); kelvaro --version '$version', kelvaro-cli replay $rows nodes," \
     "kelvaro-cli capture of kelvaro-sim --count 10: $reports reports, logged and replayed"
