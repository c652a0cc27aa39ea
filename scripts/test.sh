#!/usr/bin/env bash
# Sets everything up, builds, and runs the whole test suite offscreen.
# Usage: scripts/test.sh [--sanitize]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$here/build"
[ "${1:-}" = "--sanitize" ] && build_dir="$here/build-sanitize"
"$here/scripts/setup.sh" "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure -j2
