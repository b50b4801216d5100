#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's "trying it without hardware" path, run as a new user types it: its commands are
# taken from the README itself, so that the two cannot drift, and run one after another in one
# shell, from a folder whose build/ is this build. After a command sent to the background the
# shell waits, as the user does, for the name the target links to its pty (--link).
#
#   readme_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2

scratch=$(mktemp -d /tmp/zentrik-readme-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The first fenced block under the heading.
commands=$(awk '
  /^## Trying it without hardware/ { section = 1; next }
  section && /^## / { exit }
  section && /^```/ { if (inside) exit; inside = 1; next }
  inside { print }' "$source_dir/README.md")
[ -n "$commands" ] || { echo "FAIL: no commands under the README's heading" >&2; exit 1; }
echo "the README's commands:"
sed 's/^/  /' <<<"$commands"

script=$scratch/readme.sh
{
  echo "set -e"
  while IFS= read -r line; do
    echo "$line"
    command=${line%%#*}
    command=${command%"${command##*[! ]}"}
    if [[ $command == *"&" ]] && [[ $command =~ --link\ ([^ ]+) ]]; then
      echo "for _ in \$(seq 200); do [ -e ${BASH_REMATCH[1]} ] && break; sleep 0.05; done"
    fi
  done <<<"$commands"
} >"$script"

ln -s "$build" "$scratch/build"
status=0
(cd "$scratch" && timeout 120 bash "$script") >"$scratch/out" 2>&1 || status=$?
sed 's/^/  | /' "$scratch/out"
[ "$status" -eq 0 ] || fail "the README's commands end with $status"
out=$(cat "$scratch/out")
# What the README says they show.
[[ $out == /dev/pts/* ]] || fail "the target did not print its pty first"
[[ $out == *"Device: mega32"*"Target check OK!"* ]] || fail "check did not find the ATmega32"
[[ $out == *"File upload OK!"* ]] || fail "the upload did not succeed"
[ -s "$scratch/flash.bin" ] || fail "the target left no flash.bin"

# The README says --help lists the devices, and names the codes: both must hold.
help=$("$build/sim/zentrik-target" --help)
readme=$(cat "$source_dir/README.md")
for device in "0x62 mega8" "0x63 mega8515" "0x64 mega8535" "0x82 mega16" "0x91 mega32"; do
  [[ $help == *"$device "* ]] || fail "zentrik-target --help does not list $device"
  code=${device%% *} chip=${device#* }
  [[ $readme == *"$code AT$chip"* ]] || fail "the README does not name $code AT$chip"
done

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "README test passed"
