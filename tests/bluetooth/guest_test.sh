#!/bin/bash
# The shell's command line over a real kernel RFCOMM link: a QEMU guest (run.sh) with two virtual Bluetooth
# controllers, where `korvane` reaches the display simulator on this host through rfcomm://ADDRESS, as a user with a
# paired module does, without root and without a tty. Checks, in one boot:
#   - an SD upload of a folder of files full of 0xFF arrives byte for byte in the simulator's SD folder;
#   - the same upload over a pseudo-terminal inside the guest, for the rate to compare with;
#   - a channel nobody serves ends `korvane` within 2 s with "nothing answers on channel N";
#   - an address nobody has ends it within the connect deadline with "the module is off or out of range";
#   - the far end hanging up mid-upload is reported as a lost line within 2 s.
# Prints the figures (connect time, upload rates) as "figure:" lines. Exit 0 when every check holds.
# Usage: tests/bluetooth/guest_test.sh [BUILD_DIR]   (default: build; needs scripts/install-bluetooth-test-deps.sh)
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)
KORVANE=$BUILD/cli/korvane
SIM=$BUILD/sim/korvane-sim
[ -x "$KORVANE" ] && [ -x "$SIM" ] || { echo "guest_test: build korvane and korvane-sim in $BUILD first" >&2; exit 2; }
"$KORVANE" info --port rfcomm://x 2>&1 | grep -q 'not a Bluetooth address' ||
  { echo "guest_test: $KORVANE does not take rfcomm:// addresses: build it again" >&2; exit 2; }
WORK=$(mktemp -d -t korvane-bt.XXXXXX)
SIMPID=''
trap '[ -n "$SIMPID" ] && kill $SIMPID 2>/dev/null; wait 2>/dev/null' EXIT

# The files: every byte 0xFF, the byte a link that mistakes it for an escape would double or drop.
mkdir -p "$WORK/ff" "$WORK/big"
ff() { head -c "$2" /dev/zero | tr '\0' '\377' > "$1"; }
ff "$WORK/ff/FF1.BIN" 65536
ff "$WORK/ff/FF2.BIN" 40000
ff "$WORK/ff/FF3.BIN" 4097
ff "$WORK/ff/FF4.BIN" 1
ff "$WORK/big/BIG.BIN" 600000
TOTAL=$(cat "$WORK"/ff/* | wc -c)

PORT=$((20000 + RANDOM % 20000))
mkdir -p "$WORK/sd"
XDG_RUNTIME_DIR=$WORK/run QT_QPA_PLATFORM=offscreen "$SIM" --tcp "$PORT" --quiet --sd-folder "$WORK/sd" \
  --flash-folder "$WORK/flash" > "$WORK/sim.log" 2>&1 &
SIMPID=$!

# In the guest: one "CASE name rc=N ms=T" line per case, the command's own lines after it.
read -r -d '' GUEST <<EOF
A=\$RIG_ADDR
up() { cut -d' ' -f1 /proc/uptime; }
ms() { awk -v a="\$1" -v b="\$2" 'BEGIN{printf "%d", (b-a)*1000}'; }
run() {   # run NAME COMMAND...: times the command and prints its case line and output
  name=\$1; shift
  t0=\$(up); "\$@" > /tmp/out 2>&1; rc=\$?; t1=\$(up)
  echo "CASE \$name rc=\$rc ms=\$(ms \$t0 \$t1)"; sed 's/^/  | /' /tmp/out
}
run probe_connect rfcomm-probe \$A 1 connect
run info korvane info --port rfcomm://\$A --verbose
run upload_rfcomm korvane sd-upload /root/ff --to / --port rfcomm://\$A --quiet --yes
run refused_channel korvane info --port rfcomm://\$A:7
run unknown_address korvane info --port rfcomm://00:11:22:33:44:55
# The same upload over a pseudo-terminal, to a simulator inside the guest.
mkdir -p /tmp/ptysd
korvane-sim --port COM9 --quiet --sd-folder /tmp/ptysd --flash-folder /tmp/ptyflash > /tmp/sim.log 2>&1 &
usleep 500000
run upload_pty korvane sd-upload /root/ff --to / --port COM9 --quiet --yes
for f in /root/ff/*; do cmp -s \$f /tmp/ptysd/\$(basename \$f) && echo "PTY_SAME \$(basename \$f)"; done
# The far end hangs up mid-upload: a relay of its own on channel 2, ended while the big file goes.
rfcomm-relay -a \$A -c 2 10.0.2.100:\$RIG_PORT > /tmp/relay2.log 2>&1 &
R2=\$!
usleep 300000
korvane sd-upload /root/big --to / --port rfcomm://\$A:2 --quiet --yes > /tmp/hang.out 2>&1 &
K=\$!
sleep 4
tk=\$(up); kill \$R2; wait \$K; rc=\$?; te=\$(up)
echo "CASE hang_up rc=\$rc ms=\$(ms \$tk \$te)"; sed 's/^/  | /' /tmp/hang.out
EOF

"$HERE/run.sh" -P "$PORT" -t 150 -x "$KORVANE" -x "$SIM" -f "$WORK/ff:/root/ff" -f "$WORK/big:/root/big" -o "$WORK/rig" \
  -- "$GUEST" > "$WORK/guest.out" 2> "$WORK/rig.err"
RIG_RC=$?
cat "$WORK/guest.out"
grep '^rig:' "$WORK/rig.err" >&2
if [ "$RIG_RC" -ne 0 ]; then
  echo "guest_test: the guest failed (exit $RIG_RC); its stderr:" >&2; cat "$WORK/rig.err" >&2; exit 1
fi

FAILED=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; FAILED=1; fi; }
field() { sed -n "s/^CASE $1 .*$2=\([0-9-]*\).*/\1/p" "$WORK/guest.out"; }
output() { awk -v c="CASE $1 " 'index($0,c)==1{on=1;next} /^CASE /{on=0} on' "$WORK/guest.out"; }

check "korvane info over RFCOMM greets the display" '[ "$(field info rc)" = 0 ] && output info | grep -q "SD: 1024 Mb"'
check "the trace says once that the line speed is the module's own" \
  '[ "$(output info | grep -c "Bluetooth link rfcomm://.*nothing is set on the link")" = 1 ]'
check "the upload over RFCOMM ends well" '[ "$(field upload_rfcomm rc)" = 0 ]'
same=0
for f in "$WORK"/ff/*; do cmp -s "$f" "$WORK/sd/$(basename "$f")" && same=$((same + 1)); done
check "every 0xFF file arrived byte for byte over RFCOMM ($same of $(ls "$WORK/ff" | wc -l))" '[ $same -eq $(ls "$WORK/ff" | wc -l) ]'
check "the upload over the pseudo-terminal ends well, byte for byte" \
  '[ "$(field upload_pty rc)" = 0 ] && [ "$(grep -c ^PTY_SAME "$WORK/guest.out")" -eq $(ls "$WORK/ff" | wc -l) ]'
check "a refused channel ends korvane within 2 s with its message ($(field refused_channel ms) ms)" \
  '[ "$(field refused_channel rc)" = 3 ] && [ "$(field refused_channel ms)" -lt 2000 ] && output refused_channel | grep -q "nothing answers on channel 7"'
check "an unknown address ends korvane within the connect deadline with its message ($(field unknown_address ms) ms)" \
  '[ "$(field unknown_address rc)" = 3 ] && [ "$(field unknown_address ms)" -lt 10500 ] && output unknown_address | grep -q "the module is off or out of range"'
check "a hang-up mid-upload is a lost line within 2 s ($(field hang_up ms) ms)" \
  '[ "$(field hang_up rc)" = 3 ] && [ "$(field hang_up ms)" -lt 2000 ] && output hang_up | grep -q "lost"'

rate() { awk -v b="$TOTAL" -v m="$1" 'BEGIN{ if (m > 0) printf "%.1f kB/s", b / m; else print "?" }'; }
echo "figure: RFCOMM connect alone (rfcomm-probe, the guest's first connection): $(output probe_connect | sed -n 's/.*connect ok in \([0-9.]*\) ms.*/\1/p') ms"
echo "figure: korvane's connect over RFCOMM (from its start to the open port): $(output info | sed -n 's/^  | \[ *\([0-9.]*\)\] -- Bluetooth link.*/\1/p' | awk '{printf "%d", $1 * 1000}') ms"
echo "figure: korvane info over RFCOMM, all in: $(field info ms) ms"
echo "figure: SD upload of $TOTAL bytes over RFCOMM: $(field upload_rfcomm ms) ms, $(rate "$(field upload_rfcomm ms)")"
echo "figure: the same upload over a pseudo-terminal in the guest: $(field upload_pty ms) ms, $(rate "$(field upload_pty ms)")"
rm -rf "$WORK"
exit $FAILED
