#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# script/install-deps against a stand-in apt-get: what it prints while all goes well (one line,
# none of apt-get's progress), how it waits for a package manager that holds the lock, and what
# it says when apt-get fails or the lock is never released.
#
#   install_deps_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

scratch=$(mktemp -d /tmp/zentrik-install-deps-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Stand-ins: every package is missing; apt-get refuses with a held lock as often as
# $scratch/locked-runs says, then behaves as $scratch/apt-mode says (ok; busy: it waits for
# dpkg's lock itself; broken: the install fails).
bin=$scratch/bin
mkdir -p "$bin"
cat >"$bin/dpkg-query" <<'EOF'
#!/bin/sh
exit 1
EOF
cat >"$bin/sudo" <<'EOF'
#!/bin/sh
exec "$@"
EOF
cat >"$bin/apt-get" <<EOF
#!/bin/bash
echo "\$*" >>"$scratch/apt-calls"
locked=\$(cat "$scratch/locked-runs")
if [ "\$locked" -gt 0 ]; then
  echo \$((locked - 1)) >"$scratch/locked-runs"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ "\$(cat "$scratch/apt-mode")" = busy ] && [[ " \$* " == *" install "* ]]; then
  # What apt-get prints while it waits for dpkg's lock by itself.
  echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt)"
  sleep 2
fi
for i in \$(seq 50); do echo "Get:\$i http://deb.debian.org/debian bookworm/main progress line"; done
if [ "\$(cat "$scratch/apt-mode")" = broken ] && [[ " \$* " == *" install "* ]]; then
  echo "E: Unable to locate package gcc-avr" >&2
  exit 100
fi
exit 0
EOF
chmod +x "$bin"/*

# name | lock refusals | apt mode | lock wait (s) | exit status | what stdout and stderr hold
cases=(
  "all goes well|0|ok|30|0|installing"
  "a lock held for a while|2|ok|30|0|waiting for it"
  "dpkg's lock, which apt-get waits for|0|busy|30|0|waiting for it"
  "a lock never released|1000|ok|3|1|apt-get update failed"
  "a package that cannot be installed|0|broken|30|1|apt-get install failed.*Unable to locate package gcc-avr"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name refusals mode wait status expected <<<"$entry"
  echo "$refusals" >"$scratch/locked-runs"
  echo "$mode" >"$scratch/apt-mode"
  rm -f "$scratch/apt-calls"
  log=$scratch/install.log
  actual=0
  PATH=$bin:$PATH ZENTRIK_INSTALL_LOG=$log ZENTRIK_LOCK_WAIT=$wait \
    "$source_dir/script/install-deps" >"$scratch/stdout" 2>"$scratch/stderr" || actual=$?
  output=$(cat "$scratch/stdout" "$scratch/stderr")
  [ "$actual" -eq "$status" ] || fail "$name: exit $actual, not $status: $output"
  grep -Eq "$expected" <<<"$(tr '\n' ' ' <<<"$output")" || fail "$name: no '$expected' in: $output"
  # apt-get's progress stays in the log; a failure shows only the log's tail and its path.
  progress=$(grep -c "progress line" "$scratch/stdout" || true)
  [ "$progress" -eq 0 ] || fail "$name: $progress lines of progress on stdout"
  grep -q "progress line" "$log" || [ "$refusals" -gt 100 ] || fail "$name: the log lacks apt-get's output"
  if [ "$status" -ne 0 ]; then
    grep -q "the whole log is in $log" "$scratch/stderr" || fail "$name: the log's path is not said"
  fi
  if [ "$name" = "all goes well" ]; then
    [ "$(wc -l <"$scratch/stdout")" -eq 1 ] || fail "$name: more than one line: $output"
    grep -q -- "--no-install-recommends.* cmake " "$scratch/apt-calls" \
      || fail "$name: apt-get was not asked to install the packages: $(cat "$scratch/apt-calls")"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "install-deps test passed"
