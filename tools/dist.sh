#!/usr/bin/env bash
# Lays out the folder a support engineer hands to a customer: the programs, the two libraries
# and the default configuration.
set -euo pipefail
build=$1 out=$2
top=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out"
for f in zep.dll qzip.dll zepcli.exe zepgui.exe; do
  [ -f "$build/bin/$f" ] && cp "$build/bin/$f" "$out/"
done
[ -f "$top/cli/zepconfig.xml" ] && cp "$top/cli/zepconfig.xml" "$out/"
echo "dist: $(ls "$out" | tr '\n' ' ')-> $out"
