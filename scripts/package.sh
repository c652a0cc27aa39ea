#!/usr/bin/env bash
# Builds the Debian package kelvaro_VERSION_ARCH.deb from a Release build and checks it with
# lintian. The last line of its output is the package's path.
# Usage: scripts/package.sh [--build-dir DIR] [--no-lintian]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build-package"
lintian=yes
while [ $# -gt 0 ]; do
    case "$1" in
        --build-dir) build_dir="$2"; shift ;;
        --no-lintian) lintian=no ;;
        *) echo "package.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

# dpkg-dev and file: cpack works out the dependencies from the binaries (dpkg-shlibdeps);
# qt6-tools-dev and qt6-l10n-tools compile the translations; libsqlite3-dev: the reading store;
# zlib1g-dev: the seek index cache's checksums.
packages=(g++ cmake ninja-build pkg-config
          qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev libgl-dev libudev-dev
          qt6-tools-dev qt6-l10n-tools libsqlite3-dev zlib1g-dev dpkg-dev file)
[ "$lintian" = yes ] && packages+=(lintian)
"$here/scripts/install-packages.sh" "${packages[@]}" >&2

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Debian's own hardening flags (fortified functions, full RELRO, stack protector), as for any
# package built on Debian.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
      -DKELVARO_TESTS=OFF -DKELVARO_BENCH=OFF "${launcher[@]}" >&2
cmake --build "$build_dir" -j2 >&2
rm -f "$build_dir"/kelvaro_*.deb
(cd "$build_dir" && cpack -G DEB) >&2
deb=$(ls "$build_dir"/kelvaro_*.deb)

if [ "$lintian" = yes ]; then
    echo "lintian $(basename "$deb"):" >&2
    # Exits non-zero on an error; warnings and notes are shown.
    lintian --info --display-info "$deb" >&2
    echo "lintian: no errors" >&2
fi
echo "$deb"
