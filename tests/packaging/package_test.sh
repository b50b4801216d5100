#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages as a user gets them: made by cpack from the build folder, unpacked into a
# scratch folder (not installed), their programs run from there, their files checked by lintian.
#
#   package_test.sh SOURCE_DIR BUILD_DIR VERSION
set -euo pipefail
source_dir=$1
build=$2
version=$3

source "$source_dir/tests/packaging/test_scratch.sh" package

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 \
  || { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
arch=$(dpkg --print-architecture)
declare -A deb=(
  [zentrik-cli]=$scratch/package/zentrik-cli_${version}_$arch.deb
  [zentrik]=$scratch/package/zentrik_${version}_$arch.deb
  [zentrik-firmware]=$scratch/package/zentrik-firmware_${version}_all.deb
)
packages=(zentrik-cli zentrik zentrik-firmware)
for package in "${packages[@]}"; do
  [ -f "${deb[$package]}" ] || { ls "$scratch/package" >&2; echo "FAIL: no ${deb[$package]}" >&2; exit 1; }
  echo "package: $(basename "${deb[$package]}"), $(stat -c %s "${deb[$package]}") bytes," \
       "Depends: $(dpkg-deb -f "${deb[$package]}" Depends)"
done

# Control fields. Depends come from the shared libraries, not written by hand: the command line
# must not pull Qt onto a headless machine, and the firmware is for every architecture.
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
# package | field | pattern it must match | pattern it must not match
control_cases=(
  "zentrik-cli|Depends|libc6|libqt"
  "zentrik-cli|Suggests|^zentrik-firmware$|"
  "zentrik|Depends|libqt6widgets6|"
  "zentrik|Recommends|^zentrik-cli$|"
  "zentrik-firmware|Architecture|^all$|"
  "zentrik-firmware|Depends|^$|."
)
for entry in "${control_cases[@]}"; do
  IFS='|' read -r package name must must_not <<<"$entry"
  value=$(field "$package" "$name")
  [[ $value =~ $must ]] || fail "$package: $name '$value' does not match '$must'"
  [ -z "$must_not" ] || ! [[ $value =~ $must_not ]] || fail "$package: $name '$value' matches '$must_not'"
done
for package in "${packages[@]}"; do
  [ "$(field "$package" Section)" = electronics ] || fail "$package: Section is not electronics"
  [ "$(field "$package" Version)" = "$version" ] || fail "$package: Version is not $version"
done
for package in zentrik-cli zentrik; do
  [[ $(field "$package" Description) == *dialout* ]] || fail "$package: the description has no dialout note"
done
# The synopsis lines tell the three apart in a package list.
[ "$(for p in "${packages[@]}"; do field "$p" Description | head -n 1; done | sort -u | wc -l)" -eq 3 ] \
  || fail "the packages share a synopsis"

declare -A expected=(
  [zentrik-cli]="usr/bin/zentrik-cli usr/bin/zentrik-target
    usr/share/man/man1/zentrik-cli.1.gz usr/share/man/man1/zentrik-target.1.gz
    usr/share/bash-completion/completions/zentrik-cli usr/share/zsh/vendor-completions/_zentrik-cli
    usr/lib/udev/rules.d/60-zentrik-serial.rules"
  [zentrik]="usr/bin/zentrik usr/share/man/man1/zentrik.1.gz
    usr/share/applications/zentrik.desktop usr/share/metainfo/*.metainfo.xml"
  [zentrik-firmware]="usr/share/zentrik/firmware/wake/wake.h usr/share/zentrik/firmware/wake/wake.c
    usr/share/zentrik/firmware/wake/example/example_app.c
    usr/share/doc/zentrik-firmware/README.md"
)
for size in 16 24 32 48 64 128; do
  expected[zentrik]+=" usr/share/icons/hicolor/${size}x$size/apps/zentrik.png"
done
for chip in atmega8 atmega16 atmega32 atmega8515 atmega8535; do
  expected[zentrik-firmware]+=" usr/share/zentrik/firmware/bootloader-$chip.hex"
  expected[zentrik-firmware]+=" usr/share/zentrik/firmware/example-$chip-9600.hex"
done
root=$scratch/root
for package in "${packages[@]}"; do
  expected[$package]+=" usr/share/doc/$package/copyright usr/share/doc/$package/changelog.gz"
  dpkg-deb -x "${deb[$package]}" "$scratch/$package"
  dpkg-deb -x "${deb[$package]}" "$root"
  for pattern in ${expected[$package]}; do
    matches=("$scratch/$package"/$pattern)
    [ -f "${matches[0]}" ] || fail "$package: $pattern is not in the package"
  done
  dpkg-deb -c "${deb[$package]}" | awk '$1 !~ /^d/ {print $6}' >"$scratch/$package.files"
done
# A file in two packages would stop dpkg from installing both.
shared=$(sort "$scratch"/*.files | uniq -d)
[ -z "$shared" ] || fail "files in more than one package: $shared"
for size in 16 24 32 48 64 128; do
  [[ $(file -b "$root/usr/share/icons/hicolor/${size}x$size/apps/zentrik.png") == \
     "PNG image data, $size x $size"* ]] || fail "the ${size}px icon is not a $size x $size PNG"
done
grep -q '| ATmega32 | 0x7800-0x7FFF |' "$root/usr/share/doc/zentrik-firmware/README.md" \
  || fail "the firmware's README has no fuse table"
# Every file the firmware's README names (in backticks, <chip> for each chip) comes with it.
firmware_readme=$root/usr/share/doc/zentrik-firmware/README.md
for named in $(grep -o '`[A-Za-z0-9_<>./-]*\.\(hex\|h\|c\|md\)`' "$firmware_readme" | tr -d '`' | sort -u); do
  for chip in atmega8 atmega8515 atmega8535 atmega16 atmega32; do
    [ -e "$root/usr/share/zentrik/firmware/${named//<chip>/$chip}" ] \
      || fail "the firmware's README names ${named//<chip>/$chip}, which the package lacks"
  done
done
for hex in "$root"/usr/share/zentrik/firmware/*.hex; do
  [ "$(tail -n 1 "$hex" | tr -d '\r')" = ":00000001FF" ] || fail "$(basename "$hex") has no end record"
done
appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml \
  >"$scratch/appstream.out" 2>&1 || { cat "$scratch/appstream.out" >&2; fail "appstreamcli validate"; }

# Stripped, without the compiler's notes, with the distribution's hardening (lintian checks
# that below, this says which).
bin=$root/usr/bin
for program in zentrik zentrik-cli zentrik-target; do
  [[ $(file -b "$bin/$program") == *", stripped"* ]] || fail "$program is not stripped"
  ! readelf -S "$bin/$program" | grep -q '\.comment' || fail "$program has a .comment section"
  readelf -d "$bin/$program" | grep -q 'BIND_NOW' || fail "$program is not linked with -z now"
done

# The unpacked programs, on the libraries of this machine.
for program in zentrik zentrik-cli zentrik-target; do
  out=$("$bin/$program" --version) || fail "$program --version exits with $?"
  [ "$out" = "$program $version" ] || fail "$program --version prints '$out'"
done
"$bin/zentrik-cli" ports >"$scratch/ports.out" 2>&1 || fail "zentrik-cli ports exits with $?"

# The packaged example application, uploaded to the packaged virtual target.
start_target "$bin/zentrik-target" --device 0x82 --flash-out "$scratch/flash.bin"
if [ -z "$pty" ]; then
  fail "the unpacked zentrik-target printed no pty"
else
  out=$("$bin/zentrik-cli" check -P "$pty" 2>&1) || fail "check against the virtual target: $out"
  [[ $out == *"Device: mega16"*"Target check OK!"* ]] || fail "check printed: $out"
  out=$(cd "$scratch" && "$bin/zentrik-cli" upload "$root/usr/share/zentrik/firmware/example-atmega16-9600.hex" \
        -P "$pty" 2>&1) || fail "upload of the packaged example: $out"
  [[ $out == *"File upload OK!"* ]] || fail "upload printed: $out"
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
[ "$(complete_line "zentrik-cli check --baud=11")" = 115200 ] || fail "completion of '--baud=11'"
[ "$(complete_line "zentrik-cli dump --reset=d")" = dtr ] || fail "completion of '--reset=d'"

desktop-file-validate "$root/usr/share/applications/zentrik.desktop" \
  || fail "desktop-file-validate"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# Pedantic lintian: no error and no warning; every tag that remains (information, pedantic)
# is one the packaging README explains.
for package in "${packages[@]}"; do
  status=0
  lintian --pedantic --display-info --fail-on error,warning "${deb[$package]}" \
    >"$scratch/lintian.out" 2>&1 || status=$?
  grep -v "^running with root" "$scratch/lintian.out" || true
  [ "$status" -eq 0 ] || fail "$package: lintian reports errors or warnings (exit $status)"
  while read -r tag; do
    grep -q -- "\`$tag\`" "$source_dir/packaging/README.md" \
      || fail "$package: lintian's $tag is not explained in packaging/README.md"
  done < <(sed -n 's/^[A-Z]: [^ ]*: \([a-z0-9-]*\).*/\1/p' "$scratch/lintian.out" | sort -u)
done

finish "package test"
