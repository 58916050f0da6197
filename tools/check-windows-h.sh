#!/usr/bin/env bash
# Fails when a source file outside the platform's Windows implementation includes <windows.h>.
set -euo pipefail
cd "$1"
hits=$(git ls-files -co --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc' \
         | grep -v '^platform/win/' | grep -v '^build/' \
         | xargs -r grep -l -i -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]windows\.h[>"]' || true)
if [ -n "$hits" ]; then
  echo "windows.h included outside platform/win:"
  echo "$hits"
  exit 1
fi
echo "windows.h appears only in platform/win"
