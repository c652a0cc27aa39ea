#!/usr/bin/env bash
# Installs what the build needs (Debian/Ubuntu), then configures and builds.
# Usage: scripts/setup.sh [--sanitize] [--build-dir DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build"
sanitize=OFF
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitize) sanitize=ON; build_dir="$here/build-sanitize" ;;
        --build-dir) build_dir="$2"; shift ;;
        *) echo "setup.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

# desktop-file-utils and appstream: the install test validates the desktop entry and AppStream file;
# graphviz: the export test lays out the exported tree; Qt Charts needs the OpenGL module's files;
# mosquitto and openssl: the publishing tests' broker and certificates; dbus-daemon: the alert
# tests' private session bus; qt6-tools-dev (its CMake files) and qt6-l10n-tools: lupdate and
# lrelease for the translations; qt6-translations-l10n: Qt's own texts in other languages;
# qt6-httpserver-dev: the metrics endpoint (its CMake files need qt6-websockets-dev, which Debian
# does not pull in); prometheus: promtool, which checks its text.
# libsqlite3-dev: the reading store; zlib1g-dev: the checksums of the seek index's cache files.
packages=(g++ cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
          libudev-dev fonts-liberation2 xvfb xauth desktop-file-utils appstream graphviz
          qt6-charts-dev libqt6opengl6-dev libmosquitto-dev mosquitto openssl dbus-daemon
          qt6-tools-dev qt6-l10n-tools qt6-translations-l10n qt6-httpserver-dev qt6-websockets-dev
          prometheus libsqlite3-dev zlib1g-dev)
"$here/scripts/install-packages.sh" "${packages[@]}"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKELVARO_WERROR=$werror -DKELVARO_SANITIZE=$sanitize
cmake --build "$build_dir" -j2
