#!/usr/bin/env bash
# The bash completion of korvane offers every form --port takes: the ports the map lists, a
# device path, a network bridge's tcp:// and rfc2217:// addresses and a Bluetooth module's rfcomm://;
# and the commands.
# Usage: completion_test.sh SOURCE_DIR KORVANE_DIR
set -uo pipefail
source /usr/share/bash-completion/bash_completion || { echo "bash-completion is missing: run scripts/install-test-deps.sh" >&2; exit 1; }
source "$1/cli/korvane.bash-completion"
export PATH="$2:$PATH"
failed=0
complete_line() {  # prints the candidates for the words given, the last one being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _korvane
  printf '%s\n' "${COMPREPLY[@]}"
}
expect() {  # expect "what" "candidate" words...
  local want=$1
  shift
  local offered
  offered=$(complete_line "$@")
  if ! grep -xF -- "$want" <<<"$offered" >/dev/null; then
    echo "FAIL: completing '$*' does not offer '$want'; it offers: $(tr '\n' ' ' <<<"$offered")" >&2
    failed=1
  fi
}
expect "tcp://" korvane info --port ""
expect "rfc2217://" korvane info --port ""
expect "rfcomm://" korvane info --port ""
expect "/dev/" korvane info --port ""
expect "compare" korvane ""
expect "--port" korvane compare --p
# COM names come from 'korvane ports': whichever the map lists is offered
first=$(korvane ports 2>/dev/null | awk 'NR == 1 {print $1}')
[ -n "$first" ] && expect "$first" korvane info --port ""
exit $failed
