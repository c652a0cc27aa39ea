#!/usr/bin/env bash
# Sets everything up, builds, and starts the monitor. Where no dongle is plugged in, it also
# starts the virtual dongle and hands its port to the monitor, and stops it when the monitor
# ends. Extra arguments go to the monitor.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bin="$here/build/bin"

"$here/scripts/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: there is no display (DISPLAY and WAYLAND_DISPLAY are empty), so the monitor's" >&2
    echo "window has nowhere to open. Run it on a virtual X display instead:" >&2
    echo "    xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

shopt -s nullglob
dongles=(/dev/ttyACM* /dev/ttyUSB*)
shopt -u nullglob
if [ ${#dongles[@]} -gt 0 ]; then
    exec "$bin/kelvaro" "$@"
fi

sim_out=$(mktemp)
"$bin/kelvaro-sim" >"$sim_out" &
sim_pid=$!
stop_sim() {
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    rm -f "$sim_out"
}
trap stop_sim EXIT

# The virtual dongle's first line is the path of its port.
port=""
for _ in $(seq 100); do
    port=$(head -n 1 "$sim_out")
    [ -n "$port" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "run.sh: the virtual dongle ended before it named its port" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run.sh: the virtual dongle did not name its port within 10 s" >&2
    exit 1
fi

echo "No dongle plugged in (no /dev/ttyACM* or /dev/ttyUSB*): a virtual dongle answers at $port"
"$bin/kelvaro" --port "$port" "$@"
