#!/usr/bin/env bash
# Two programs, one serial port: ser2net (a serial server from outside this project) and korvane
# keep off a port the other holds, by the port's lock file in /run/lock.
#
#   1. ser2net's client holds the simulator's line and sends through it: korvane is refused at
#      once (exit 3, naming ser2net and its pid) and the client's bytes come back byte-exact.
#   2. korvane uploads a file over the line: ser2net refuses its client, and the file arrives whole.
#
# ser2net writes no lock for a /dev/pts/N path, so the simulator's pseudo-terminal is bound over
# /dev/ttyS0 in a private mount namespace that this script, korvane and ser2net share; a tmpfs over
# /run/lock keeps the machine's own lock files out of it.
#
# Usage: neighbour_ser2net_test.sh KORVANE KORVANE_SIM. Exit 77 (skipped) only where no private
# mount namespace can be made.
set -euo pipefail

korvane=$(realpath "$1")
sim=$(realpath "$2")
device=/dev/ttyS0

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

if [[ -z "${KORVANE_NEIGHBOUR_INSIDE:-}" ]]; then
    command -v ser2net >/dev/null || fail "ser2net is not installed: run scripts/install-test-deps.sh"
    command -v python3 >/dev/null || fail "python3 is missing"
    if [[ $(id -u) -eq 0 ]]; then
        ns=(unshare --mount --propagation private)
    else
        ns=(unshare --map-root-user --mount --propagation private)
    fi
    "${ns[@]}" true 2>/dev/null || skip "no private mount namespace can be made here (unshare --mount is refused)"
    KORVANE_NEIGHBOUR_INSIDE=1 exec "${ns[@]}" bash "$0" "$@"
fi

# ---- inside the namespace

work=$(mktemp -d)
pids=()
made_device=0
cleanup() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    umount "$device" 2>/dev/null || true
    umount /run/lock 2>/dev/null || true
    [[ $made_device -eq 1 ]] && rm -f "$device"
    rm -rf "$work"
}
trap cleanup EXIT

mount -t tmpfs tmpfs /run/lock || skip "cannot mount a tmpfs over /run/lock in the namespace"
if [[ ! -e $device ]]; then
    touch "$device" 2>/dev/null || skip "$device is missing and cannot be made for the bind"
    made_device=1
fi
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
lock=/run/lock/LCK..ttyS0

# Waits up to $1 tenths of a second for the command in the rest of the arguments to succeed.
wait_for() {
    local tenths=$1
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
lock_names() { [[ -f $lock ]] && [[ $(tr -d ' \n' <"$lock") == "$1" ]]; }

sim_pid=
# Starts the simulator with the given options and binds its pseudo-terminal over the device.
start_sim() {
    : >"$work/sim.out"
    "$sim" --quiet --port 41 "$@" >"$work/sim.out" 2>&1 &
    sim_pid=$!
    pids+=("$sim_pid")
    wait_for 100 grep -q '^Display simulator on ' "$work/sim.out" || fail "the simulator did not start: $(cat "$work/sim.out")"
    local pts
    pts=$(sed -n 's/^Display simulator on //p' "$work/sim.out")
    mount --bind "$pts" "$device" || fail "cannot bind $pts over $device"
}
stop_sim() {
    kill "$sim_pid"
    wait "$sim_pid" 2>/dev/null || true
    umount "$device"
}

s2n_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
s2n_pid=
start_ser2net() {
    ser2net -n -Y "connection: &korvane#  accepter: tcp,127.0.0.1,$s2n_port#  connector: serialdev,$device,921600n82,local" \
        >"$work/ser2net.out" 2>&1 &
    s2n_pid=$!
    pids+=("$s2n_pid")
    wait_for 100 python3 -c "import socket; socket.create_connection(('127.0.0.1', $s2n_port)).close()" 2>/dev/null \
        || fail "ser2net did not listen: $(cat "$work/ser2net.out")"
}

# ---- 1. ser2net holds the line: korvane is refused, ser2net's client is served byte-exact

start_sim --raw-echo
start_ser2net
# The client sends a pattern through ser2net to the echoing line until told to finish, and checks
# that exactly its own bytes came back, in order.
python3 - "$s2n_port" "$work" <<'PY' &
import os, socket, sys, time
port, work = int(sys.argv[1]), sys.argv[2]
c = socket.create_connection(("127.0.0.1", port))
c.settimeout(0.2)
open(os.path.join(work, "client-connected"), "w").close()
sent = bytearray()
got = bytearray()
n = 0
def take():
    try:
        while True:
            b = c.recv(65536)
            if not b:
                raise SystemExit("ser2net closed the connection: " + bytes(got[-80:]).decode("latin-1"))
            got.extend(b)
    except socket.timeout:
        pass
while not os.path.exists(os.path.join(work, "korvane-done")) or len(sent) < 4096:
    chunk = bytes((n + i) * 7 % 256 for i in range(256))
    n += 256
    c.sendall(chunk)
    sent.extend(chunk)
    take()
deadline = time.time() + 10
while len(got) < len(sent) and time.time() < deadline:
    take()
if got != sent:
    first = next((i for i in range(min(len(got), len(sent))) if got[i] != sent[i]), min(len(got), len(sent)))
    raise SystemExit(f"echo differs: sent {len(sent)}, got {len(got)} bytes, first difference at {first}")
print(f"client: {len(sent)} bytes back byte-exact")
PY
client=$!
pids+=("$client")
wait_for 100 test -e "$work/client-connected" || fail "ser2net's client did not connect"
wait_for 50 lock_names "$s2n_pid" || fail "ser2net took no lock: $(cat "$lock" 2>/dev/null)"

start=$(date +%s%N)
set +e
"$korvane" info --port "$device" --timeout 10 >"$work/k1.out" 2>"$work/k1.err"
code=$?
set -e
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
touch "$work/korvane-done"
[[ $code -eq 3 ]] || fail "korvane exit $code while ser2net holds the port (want 3): $(cat "$work/k1.err")"
grep -Fxq "korvane: $device is busy: held by ser2net (pid $s2n_pid)" "$work/k1.err" \
    || fail "the refusal does not name ser2net (pid $s2n_pid): $(cat "$work/k1.err")"
((elapsed_ms < 3000)) || fail "korvane took $elapsed_ms ms to refuse: it should refuse at once"
lock_names "$s2n_pid" || fail "korvane touched ser2net's lock: $(cat "$lock" 2>/dev/null)"
wait "$client" || fail "ser2net's client was disturbed"
echo "1. refused in $elapsed_ms ms: $(cat "$work/k1.err")"
kill "$s2n_pid"
wait "$s2n_pid" 2>/dev/null || true
wait_for 50 test ! -e "$lock" || fail "ser2net left its lock behind"
stop_sim

# ---- 2. korvane holds the line: ser2net refuses its client, korvane's upload arrives whole

mkdir -p "$work/sd" "$work/pc"
python3 -c "import sys; sys.stdout.buffer.write(bytes((i * 13 + 5) % 256 for i in range(40000)))" >"$work/pc/big.bin"
# a line of 115200 baud makes the upload last a few seconds
start_sim --baud 115200 --sd-folder "$work/sd"
start_ser2net
"$korvane" sd-upload --port "$device" --timeout 20 "$work/pc" >"$work/k2.out" 2>"$work/k2.err" &
upload=$!
pids+=("$upload")
wait_for 100 lock_names "$upload" || fail "korvane took no lock: $(cat "$lock" 2>/dev/null) $(cat "$work/k2.err")"
refusal=$(python3 - "$s2n_port" <<'PY'
import socket, sys, time
c = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
c.settimeout(5)
got = b""
try:
    while True:
        b = c.recv(4096)
        if not b:
            break
        got += b
except socket.timeout:
    pass
print(got.decode("latin-1").strip())
PY
)
[[ $refusal == *"Device open failure"* ]] || fail "ser2net did not refuse its client while korvane holds the port: '$refusal'"
kill -0 "$upload" 2>/dev/null || fail "the upload ended before ser2net's client was refused: the test proves nothing"
set +e
wait "$upload"
code=$?
set -e
[[ $code -eq 0 ]] || fail "korvane's upload exit $code: $(cat "$work/k2.err") $(cat "$work/k2.out")"
cmp "$work/pc/big.bin" "$work/sd/big.bin" || fail "the uploaded file differs"
wait_for 50 test ! -e "$lock" || fail "korvane left its lock behind: $(cat "$lock")"
echo "2. ser2net's client was told: $refusal; the upload arrived whole"
echo "PASSED"
