#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's first run and its virtual target, run as a new user types them: the commands are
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

# The fenced block number ${2:-1} under the heading that starts with $1.
commands_under() {
  awk -v heading="## $1" -v wanted="${2:-1}" '
    index($0, heading) == 1 { section = 1; next }
    section && /^## / { exit }
    section && /^```/ { if (inside) { if (block == wanted) exit; inside = 0 } else { inside = 1; block++ }; next }
    inside && block == wanted { print }' "$source_dir/README.md"
}

# Runs the commands under the heading $1 as one shell script from a folder of its own, whose
# build/ shows this build's programs and takes what the commands write there; leaves their
# output in $out and the folder in $folder.
run_section() {
  local commands
  commands=$(commands_under "$1")
  [ -n "$commands" ] || { fail "no commands under the README's heading $1"; out=; return; }
  echo "the README's commands under $1:"
  sed 's/^/  /' <<<"$commands"
  folder=$scratch/${1// /-}
  mkdir -p "$folder/build"
  for part in sim src firmware; do ln -s "$build/$part" "$folder/build/$part"; done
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
  } >"$folder/readme.sh"
  local status=0
  (cd "$folder" && timeout 120 bash readme.sh) >"$folder/out" 2>&1 || status=$?
  sed 's/^/  | /' "$folder/out"
  [ "$status" -eq 0 ] || fail "the README's commands under $1 end with $status"
  out=$(cat "$folder/out")
}

# The first run: the real firmware on the simulated chip, a verified upload of 16 KiB.
run_section "First run"
[[ $out == /dev/pts/* ]] || fail "the simulated chip did not print its pty first"
[[ $out == *"Device: mega32"*"Bootloader version: 2.01"*"Target check OK!"* ]] \
  || fail "check did not find our bootloader on the ATmega32"
[[ $out == *"File upload OK!"*"verified: the bootloader's checksum of the 128 pages matches the image"*"16384 bytes in "* ]] \
  || fail "the upload of 16 KiB was not verified"
# The lines the README shows the upload end with, as it prints them (its figures as numbers).
while IFS= read -r shown; do
  if [[ $shown =~ ^([0-9]+)\ bytes\ in\ [0-9.]+\ s\ \([0-9]+\ B/s\)$ ]]; then
    grep -Eqx "${BASH_REMATCH[1]} bytes in [0-9.]+ s \([0-9]+ B/s\)" <<<"$out" \
      || fail "the first run printed no line like the README's: $shown"
  else
    grep -Fqx -- "$shown" <<<"$out" || fail "the first run printed no line: $shown"
  fi
done < <(commands_under "First run" 2)
[ -z "$(ls -A "$folder" | grep -v -x -e build -e readme.sh -e out)" ] \
  || fail "the first run left files beside build/: $(ls -A "$folder")"

run_section "The virtual target"
[[ $out == /dev/pts/* ]] || fail "the target did not print its pty first"
[[ $out == *"Device: mega32"*"Target check OK!"* ]] || fail "check did not find the ATmega32"
[[ $out == *"File upload OK!"* ]] || fail "the upload did not succeed"
[ -s "$folder/build/flash.bin" ] || fail "the target left no build/flash.bin"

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
