#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and checks what a Linux desktop expects to find
# there: the programs, the menu entry and its icons, the AppStream file, the guide, the manual pages,
# the shell completion and the systemd user unit. The desktop entry, the AppStream file and the
# unit go through their validators.
# Usage: tests/install_tree.sh BUILD_DIR
set -uo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cmake --install "$build_dir" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"; rm -f "$prefix.log"
    echo "FAIL: cmake --install"; exit 1
fi
rm -f "$prefix.log"

for program in kelvaro kelvaro-cli kelvaro-sim; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not an installed program"
done
[ -n "$(find "$prefix" -name kelvaro_charts.so)" ] || fail "the node details' charts plugin is not installed"
[ -n "$(find "$prefix" -name kelvaro_metricsplugin.so)" ] || fail "the window's metrics plugin is not installed"
version=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/kelvaro" --version 2>&1)
[[ $version == "ZigBee Kelvaro "[0-9]* ]] || fail "installed kelvaro --version said: $version"

share=$prefix/share
desktop=$share/applications/kelvaro.desktop
if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$prefix/bin/$exec_name" ] || fail "the desktop entry runs '$exec_name', which is not installed"
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
else
    fail "share/applications/kelvaro.desktop is missing"
    icon_name=kelvaro
fi

# A PNG gives its width and height as big-endian words at byte 16 of its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for size in 16 22 24 32 48 64 128 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/$icon_name.png
    if [ ! -f "$icon" ]; then
        fail "icon ${size}x${size} is missing"
    elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
        fail "icon in ${size}x${size} is $(png_size "$icon")"
    fi
done
grep -q "<svg" "$share/icons/hicolor/scalable/apps/$icon_name.svg" 2>/dev/null ||
    fail "the scalable icon is missing"

metainfo=$(ls "$share"/metainfo/*.metainfo.xml 2>/dev/null)
if [ -n "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
    grep -q "<launchable type=\"desktop-id\">kelvaro.desktop</launchable>" "$metainfo" ||
        fail "the AppStream file does not launch kelvaro.desktop"
else
    fail "no AppStream file in share/metainfo"
fi

doc=$share/doc/kelvaro
[ "$(head -c 5 "$doc/Kelvaro User's Guide.pdf" 2>/dev/null)" = "%PDF-" ] ||
    fail "the user's guide is not a PDF in share/doc/kelvaro"
grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$doc/copyright" 2>/dev/null || fail "share/doc/kelvaro/copyright is missing or not machine-readable"
gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1 | grep -q "^kelvaro (" ||
    fail "share/doc/kelvaro/changelog.gz is missing"

for program in kelvaro kelvaro-cli kelvaro-sim; do
    page=$share/man/man1/$program.1.gz
    gzip -dc "$page" 2>/dev/null | grep -q "^\.TH ${program^^} 1 " ||
        fail "no manual page for $program in share/man/man1"
done

for program in kelvaro-cli kelvaro-sim; do
    completion=$share/bash-completion/completions/$program
    if [ ! -f "$completion" ]; then
        fail "no bash completion for $program"
    elif ! bash -n "$completion" || ! grep -q "complete -F .* $program\$" "$completion"; then
        fail "the bash completion for $program does not register for it"
    fi
done

unit=$share/systemd/user/kelvaro-capture@.service
if [ -f "$unit" ]; then
    exec_start=$(sed -n 's/^ExecStart=\([^ ]*\) capture .*/\1/p' "$unit")
    [ "$exec_start" = "$prefix/bin/kelvaro-cli" ] ||
        fail "the user unit runs '$exec_start', not the installed kelvaro-cli capture"
    if command -v systemd-analyze >/dev/null; then
        # An instance of the template, read as a user's systemd reads it: its program must exist,
        # and any complaint (an unknown setting only warns) counts.
        instance=$(mktemp -d)
        cp "$unit" "$instance/kelvaro-capture@kelvaro-0123ABCD.service"
        XDG_RUNTIME_DIR=$instance systemd-analyze verify --user --man=no \
            "$instance/kelvaro-capture@kelvaro-0123ABCD.service" >"$instance/verify.log" 2>&1
        verified=$?
        if [ "$verified" -ne 0 ] || [ -s "$instance/verify.log" ]; then
            cat "$instance/verify.log"
            fail "systemd-analyze verify $unit"
        fi
        rm -rf "$instance"
    fi
else
    fail "no systemd user unit in share/systemd/user"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures problems in the installed tree"
    exit 1
fi
echo "the installed tree is complete"
