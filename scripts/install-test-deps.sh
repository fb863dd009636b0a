#!/usr/bin/env bash
# Installs the Debian 12 packages that only the tests use: a serial server and a serial library
# from outside this project, so that the network bridge is tried against code no one here wrote;
# a message bus and a fake Bluetooth service on it, for the picker's list of paired devices; a
# window manager and the X tools that ask it (xprop), so that the window is measured with a real
# frame on a real X server (Xvfb comes with scripts/install-deps.sh); bash-completion, to try
# korvane's completion.
# Safe to run again: it only installs what is missing.
set -euo pipefail

"$(dirname "$0")/apt-install-missing.sh" --no-install-recommends install-test-deps ser2net python3-serial python3-dbusmock dbus-daemon \
  openbox x11-utils bash-completion
