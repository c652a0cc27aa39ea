#!/usr/bin/env bash
# Sets everything up, builds, and starts the monitor. Extra arguments go to the monitor.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
exec "$here/build/bin/kelvaro" "$@"
