# Shared by the fault runs: where the programs are, the virtual dongle's start, and what /proc
# tells about a process. Sourced, not run.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bin=${KELVARO_BIN:-$here/build/bin}
for program in kelvaro-sim kelvaro-cli; do
    if [ ! -x "$bin/$program" ]; then
        echo "FAIL: $bin/$program not built (build it, or point KELVARO_BIN at its folder)"
        exit 1
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvaro-faults.XXXXXX")
started_pids=()
cleanup() {
    for pid in "${started_pids[@]}"; do
        kill -CONT "$pid" 2>/dev/null
        kill -TERM "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# start_sim NAME ARGS...: starts the virtual dongle with its output in $work/NAME.out and .err;
# sets sim_pid and sim_port (the path it prints first) or fails the run.
start_sim() {
    local name=$1
    shift
    "$bin/kelvaro-sim" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    sim_pid=$!
    started_pids+=("$sim_pid")
    sim_port=
    for _ in $(seq 100); do
        sim_port=$(head -n 1 "$work/$name.out" 2>/dev/null)
        [ -n "$sim_port" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "FAIL: the virtual dongle did not start: $(tail -n 1 "$work/$name.err")"
    exit 1
}

# start_capture NAME PORT ARGS...: a headless capture, its output in $work/NAME.out and .err;
# sets capture_pid.
start_capture() {
    local name=$1
    shift
    "$bin/kelvaro-cli" capture "$@" >"$work/$name.out" 2>"$work/$name.err" &
    capture_pid=$!
    started_pids+=("$capture_pid")
}

rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
fd_count() { ls "/proc/$1/fd" | wc -l; }
# User plus system CPU time in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# Stops a process with SIGTERM and waits for it; sets stopped_status to its exit status.
stop_process() {
    kill -TERM "$1" 2>/dev/null
    wait "$1"
    stopped_status=$?
}

# Packet lines of a log file without their time field, one packet per line.
packet_lines() { grep -v '^#' "$1" | cut -d ' ' -f 2-; }

# unplugged_pause PID NAME SECONDS: waits while no dongle is plugged in and adds the CPU ticks
# that PID spent meanwhile to idle_ticks; notes its descriptor count in first_fds and max_fds.
# Fails the run when PID (whose standard error is $work/NAME.err) is gone.
idle_ticks=0
first_fds=
max_fds=0
unplugged_pause() {
    local pid=$1 name=$2 before after fds
    before=$(cpu_ticks "$pid" 2>/dev/null) || { echo "FAIL: the $name is gone: $(tail -n 1 "$work/$name.err")"; exit 1; }
    sleep "$3"
    after=$(cpu_ticks "$pid" 2>/dev/null) || { echo "FAIL: the $name is gone: $(tail -n 1 "$work/$name.err")"; exit 1; }
    idle_ticks=$((idle_ticks + after - before))
    fds=$(fd_count "$pid")
    [ -z "$first_fds" ] && first_fds=$fds
    [ "$fds" -gt "$max_fds" ] && max_fds=$fds
}
