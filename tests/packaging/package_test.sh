#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from the build folder, unpacked into a
# scratch folder (not installed), its programs run from there, its files checked by lintian.
#
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2

scratch=$(mktemp -d /tmp/zentrik-package-XXXXXX)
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

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$scratch"/package/zentrik_"$version"_*.deb)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
root=$scratch/root
dpkg-deb -x "$deb" "$root"

# Control fields: dependencies found from the shared libraries, not written by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6; do
  [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = electronics ] || fail "Section is not electronics"
[[ $(dpkg-deb -f "$deb" Description) == *dialout* ]] || fail "the description has no dialout note"

expected_files=(
  usr/bin/zentrik usr/bin/zentrik-cli usr/bin/zentrik-target
  usr/share/man/man1/zentrik.1.gz usr/share/man/man1/zentrik-cli.1.gz
  usr/share/man/man1/zentrik-target.1.gz
  usr/share/applications/zentrik.desktop
  usr/share/bash-completion/completions/zentrik-cli
  usr/share/doc/zentrik/copyright usr/share/doc/zentrik/changelog.gz
)
for size in 16 24 32 48 64 128; do
  expected_files+=("usr/share/icons/hicolor/${size}x$size/apps/zentrik.png")
done
# The target side, for users to put on their chips and to build their applications with.
for chip in atmega8 atmega16 atmega32 atmega8515 atmega8535; do
  expected_files+=("usr/share/zentrik/firmware/bootloader-$chip.hex"
                   "usr/share/zentrik/firmware/example-$chip-9600.hex")
done
expected_files+=(usr/share/zentrik/firmware/wake/wake.h usr/share/zentrik/firmware/wake/wake.c)
for file in "${expected_files[@]}"; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done
for size in 16 24 32 48 64 128; do
  [[ $(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/zentrik.png") == \
     "PNG image data, $size x $size"* ]] || fail "the ${size}px icon is not a $size x $size PNG"
done

# The unpacked programs, on the libraries of this machine.
bin=$root/usr/bin
for program in zentrik zentrik-cli zentrik-target; do
  out=$("$bin/$program" --version) || fail "$program --version exits with $?"
  [ "$out" = "$program $version" ] || fail "$program --version prints '$out'"
done
"$bin/zentrik-cli" ports >"$scratch/ports.out" 2>&1 || fail "zentrik-cli ports exits with $?"

"$bin/zentrik-target" --device 0x82 >"$scratch/target.out" 2>&1 &
target_pid=$!
pty=
for _ in $(seq 100); do
  pty=$(head -n 1 "$scratch/target.out")
  [ -n "$pty" ] && break
  sleep 0.05
done
if [ -z "$pty" ]; then
  fail "the unpacked zentrik-target printed no pty"
else
  out=$("$bin/zentrik-cli" check -P "$pty" 2>&1) || fail "check against the virtual target: $out"
  [[ $out == *"Device: mega16"*"Target check OK!"* ]] || fail "check printed: $out"
fi

# Completion from the packaged script, as bash would ask for it.
complete_line() {
  PATH=$bin:$PATH bash -c '
    source "$1"
    COMP_LINE=$2 COMP_POINT=${#2}
    _zentrik_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$root/usr/share/bash-completion/completions/zentrik-cli" "$1"
}
[ "$(complete_line "zentrik-cli up")" = upload ] || fail "completion of 'up'"
[ "$(complete_line "zentrik-cli check -b 11")" = 115200 ] || fail "completion of '-b 11'"
[[ $(complete_line "zentrik-cli upload fw.hex -P ") == *com1* ]] || fail "completion of '-P '"
[[ $(complete_line "zentrik-cli check --q") == --quiet ]] || fail "completion of '--q'"

desktop-file-validate "$root/usr/share/applications/zentrik.desktop" \
  || fail "desktop-file-validate"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# Errors fail the test; warnings and notes are printed for whoever reads the log.
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.out" 2>&1 || lintian_status=$?
grep -v "^running with root" "$scratch/lintian.out" || true
[ "$lintian_status" -eq 0 ] || fail "lintian reports errors (exit $lintian_status)"

[ "$failures" -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "package test passed"
