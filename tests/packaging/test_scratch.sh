# SPDX-License-Identifier: MIT
# Sourced by the packaging tests: a scratch folder removed at exit with the virtual target the
# test started, a failure count, and the start of a virtual target whose pty the test needs.
#
#   source test_scratch.sh NAME   (the scratch folder is /tmp/zentrik-NAME-XXXXXX)
scratch=$(mktemp -d "/tmp/zentrik-$1-XXXXXX")
target_pid=
cleanup() {
  if [ -n "$target_pid" ]; then
    kill "$target_pid" 2>/dev/null || true
    wait "$target_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# start_target PROGRAM ARGS...: runs a virtual target in the background and sets `pty` to the
# pseudo-terminal it prints first; empty when none came within 5 s.
start_target() {
  "$@" >"$scratch/target.out" 2>&1 &
  target_pid=$!
  pty=
  for _ in $(seq 100); do
    pty=$(head -n 1 "$scratch/target.out")
    [ -n "$pty" ] && break
    sleep 0.05
  done
}

stop_target() {
  kill "$target_pid"
  wait "$target_pid" || true
  target_pid=
}

# finish NAME: the test's verdict from its failure count.
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
  echo "$1 passed"
}
