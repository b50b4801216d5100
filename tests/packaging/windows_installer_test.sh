#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows installer as a user runs it, under wine (through script/wine-run only): made by
# cpack from the Windows build, installed silently into a folder, the installed zentrik-cli.exe
# run (--version, and a check of the virtual target on Com 1), uninstalled silently; after that
# nothing of it may be left: no file, no Start-menu entry, no registry key. The zip beside it
# holds the same files.
#
#   windows_installer_test.sh SOURCE_DIR BUILD_DIR HOST_BUILD_DIR VERSION WINE_PREFIX
set -euo pipefail
source_dir=$1
build=$2
host_build=$3
version=$4
prefix=$5
wine_run=("$source_dir/script/wine-run" --prefix "$prefix")

source "$source_dir/tests/packaging/test_scratch.sh" installer
winpath() { local path=${1//\//\\}; echo "Z:$path"; }
# What a program under wine writes, without the CR of its line ends.
wine_out() { "${wine_run[@]}" "$@" 2>&1 | tr -d '\r'; }

cpack -G "NSIS;ZIP" --config "$build/CPackConfig.cmake" -B "$scratch/package" \
  >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
installer=$scratch/package/zentrik-$version-win64.exe
zip=$scratch/package/zentrik-$version-win64.zip
for file in "$installer" "$zip"; do
  [ -f "$file" ] || { ls "$scratch/package" >&2; echo "FAIL: no $file" >&2; exit 1; }
  echo "$(basename "$file"): $(stat -c %s "$file") bytes"
done

expected_files=(zentrik.exe zentrik-cli.exe README.txt LICENSE.txt Uninstall.exe
  firmware/README.txt firmware/wake/wake.h firmware/wake/wake.c firmware/wake/example/example_app.c)
for chip in atmega8 atmega16 atmega32 atmega8515 atmega8535; do
  expected_files+=("firmware/bootloader-$chip.hex" "firmware/example-$chip-9600.hex")
done

# What the prefix holds of ours: files under its C: drive, and the registry keys.
registry_keys=('HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrik'
               'HKLM\Software\Zentrik' 'HKCU\Software\Zentrik')
traces() {
  find "$prefix/drive_c" -iname '*zentrik*' -print 2>/dev/null | sed "s|^$prefix/||"
  local key
  for key in "${registry_keys[@]}"; do
    "${wine_run[@]}" reg query "$key" >/dev/null 2>&1 && echo "registry key $key"
  done
  return 0
}
# A run that failed half-way may have left an install in the prefix, which is kept between runs;
# this run starts from a prefix without it.
if [ -n "$(traces)" ]; then
  echo "removing what an earlier run left in the prefix: $(traces)"
  find "$prefix/drive_c" -iname '*zentrik*' -prune -exec rm -rf {} +
  for key in "${registry_keys[@]}"; do
    "${wine_run[@]}" reg delete "$key" /f >/dev/null 2>&1 || true
  done
  [ -z "$(traces)" ] || { echo "FAIL: cannot clean the prefix: $(traces)" >&2; exit 1; }
fi

folder=$scratch/installed/Zentrik
"${wine_run[@]}" "$installer" /S "/D=$(winpath "$folder")" >"$scratch/install.out" 2>&1 \
  || fail "the silent install exits with $?: $(cat "$scratch/install.out")"
for file in "${expected_files[@]}"; do
  [ -f "$folder/$file" ] || fail "the install lacks $file"
done
for program in zentrik.exe zentrik-cli.exe; do
  size=$(stat -c %s "$folder/$program" 2>/dev/null || echo 0)
  echo "installed $program: $size bytes"
  # A stripped static program is a few MB; with its debug information it is tens.
  [ "$size" -lt 8000000 ] || fail "$program is $size bytes: not stripped"
  ! x86_64-w64-mingw32-objdump -h "$folder/$program" | grep -q '\.debug_' \
    || fail "$program has debug sections"
done
find "$prefix/drive_c" -ipath '*Start Menu*' -iname 'Zentrik*.lnk' | grep -q . \
  || fail "no Start-menu entry for the dialog"
"${wine_run[@]}" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrik' \
  >/dev/null 2>&1 || fail "the installer did not register its uninstaller"
# Wine would mirror the shortcuts into this machine's own desktop menus; wine-run stops that.
host_menus=$(find "${XDG_DATA_HOME:-$HOME/.local/share}/applications" "$HOME/.config/menus" \
  -iname '*zentrik*' 2>/dev/null || true)
[ -z "$host_menus" ] || fail "the install reached this machine's menus: $host_menus"

out=$(wine_out "$folder/zentrik-cli.exe" --version) || fail "zentrik-cli.exe --version exits with $?"
[ "$out" = "zentrik-cli $version" ] || fail "zentrik-cli.exe --version prints '$out'"

start_target "$host_build/sim/zentrik-target" --device 0x64
if [ -z "$pty" ]; then
  fail "the virtual target printed no pty"
else
  out=$(ZENTRIK_COM1=$(winpath "$pty") wine_out "$folder/zentrik-cli.exe" check -P com1) \
    || fail "the installed zentrik-cli.exe check exits with $?: $out"
  [[ $out == *"Device: mega8535"*"Target check OK!"* ]] || fail "check printed: $out"
  stop_target
fi

# The uninstaller runs a copy of itself from the temporary folder and returns at once; that
# copy removes the folder, then the Start-menu entries and the last keys: its end is waited for
# (with a bound) by the folder's end, then by the traces'.
temp_files() { find "$prefix"/drive_c/users/*/Temp -type f 2>/dev/null | sort; }
temp_before=$(temp_files)
"${wine_run[@]}" "$folder/Uninstall.exe" /S >"$scratch/uninstall.out" 2>&1 \
  || fail "the silent uninstall exits with $?: $(cat "$scratch/uninstall.out")"
for _ in $(seq 600); do
  [ -e "$folder" ] || break
  sleep 0.1
done
[ ! -e "$folder" ] || fail "the install folder is left: $(cd "$folder" && find . | head)"
for _ in $(seq 20); do
  after=$(traces)
  [ -n "$after" ] || break
  sleep 0.5
done
[ -z "$after" ] || fail "the uninstall left: $after"
# All that may stay is that copy in the temporary folder, marked for deletion at the next start
# of Windows (it cannot delete the program it runs).
pending=$("${wine_run[@]}" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations 2>/dev/null | tr -d '\r' || true)
while read -r file; do
  [ -n "$file" ] || continue
  windows_name=${file#"$prefix/drive_c/"}
  windows_name=${windows_name//\//\\}
  if [[ $pending == *"C:\\$windows_name\\0"* ]]; then
    rm -f "$file"
    rmdir "$(dirname "$file")" 2>/dev/null || true
  else
    fail "the uninstall left $file, not marked for deletion"
  fi
done < <(comm -13 <(echo "$temp_before") <(temp_files))

# The zip: the same files, the installer's uninstaller aside, in one folder of its own.
mkdir "$scratch/unzipped"
(cd "$scratch/unzipped" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
for file in "${expected_files[@]}"; do
  [ "$file" = Uninstall.exe ] && continue
  [ -f "$scratch/unzipped/zentrik-$version-win64/$file" ] || fail "the zip lacks $file"
done
out=$(wine_out "$scratch/unzipped/zentrik-$version-win64/zentrik-cli.exe" --version) \
  || fail "the zip's zentrik-cli.exe --version exits with $?"
[ "$out" = "zentrik-cli $version" ] || fail "the zip's zentrik-cli.exe --version prints '$out'"

finish "Windows installer test"
