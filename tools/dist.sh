#!/usr/bin/env bash
# Lays out the folder a support engineer hands to a customer: the programs, the two libraries
# and the default configuration. The binaries ship stripped; their debug information stays in
# the build tree beside them (bin/<file>.debug, named by each binary's debug link), so that a
# crash address from a customer can still be resolved, e.g.
#   x86_64-w64-mingw32-addr2line -f -e build/win64/bin/zep.dll.debug 0x<address>
set -euo pipefail
build=$1 out=$2
top=$(cd "$(dirname "$0")/.." && pwd)
objcopy=$(sed -n 's/^CMAKE_OBJCOPY:FILEPATH=//p' "$build/CMakeCache.txt")
[ -x "$objcopy" ] || { echo "dist: no objcopy in $build/CMakeCache.txt" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
for f in zep.dll qzip.dll zepcli.exe zepgui.exe; do
  binary="$build/bin/$f"
  [ -f "$binary" ] || continue
  "$objcopy" --only-keep-debug "$binary" "$binary.debug"
  "$objcopy" --strip-all --add-gnu-debuglink="$binary.debug" "$binary" "$out/$f"
done
[ -f "$top/cli/zepconfig.xml" ] && cp "$top/cli/zepconfig.xml" "$out/"
echo "dist: $(ls "$out" | tr '\n' ' ')-> $out"
