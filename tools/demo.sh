#!/usr/bin/env bash
# Runs a real collection with zepcli.exe under Wine on the shipped configuration.
set -euo pipefail
dist=$1
if [ ! -f "$dist/zepcli.exe" ]; then
  echo "demo: built $(ls "$dist" | tr '\n' ' ')(the console program is not built yet)"
  exit 0
fi
exec "$(dirname "$0")/run-demo.sh" "$dist"
