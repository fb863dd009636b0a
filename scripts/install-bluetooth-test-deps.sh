#!/usr/bin/env bash
# Installs the Debian 12 packages the Bluetooth guest test uses (tests/bluetooth/guest_test.sh): QEMU and a kernel
# for the guest, busybox and cpio for its initramfs, BlueZ's virtual controllers (btvirt, in bluez-test-tools) and
# btmgmt, socat for the guest's one way out to this host, and a C compiler for the guest's relay.
# Safe to run again: it only installs what is missing.
set -euo pipefail

"$(dirname "$0")/apt-install-missing.sh" --no-install-recommends install-bluetooth-test-deps \
  qemu-system-x86 linux-image-amd64 busybox-static cpio bluez bluez-test-tools socat gcc libc6-dev
