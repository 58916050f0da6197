#!/usr/bin/env bash
# Prepares the build tree's private Wine prefix (once) and prints its path.
# Mono and Gecko are disabled so that no installer dialog waits for an answer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix="${ZEP_WINEPREFIX:-$top/build/wineprefix}"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w 2>/dev/null || true
fi
echo "$prefix"
