#!/usr/bin/env bash
# Runs a Windows program of the x86_64 build under Wine in the build tree's private prefix.
top=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${ZEP_WINEPREFIX:-$top/build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
exec /usr/lib/wine/wine64 "$@"
