#!/usr/bin/env bash
# Runs a real collection with zepcli.exe under Wine on the shipped configuration (the sections
# the configuration selects by default), checks the logs archive with `unzip -t`, copies it out
# of the Wine prefix into build/demo/ and prints where it is.
set -euo pipefail
dist=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
export ZEP_WINEPREFIX
ZEP_WINEPREFIX=$("$top/tools/wineprefix.sh")
trap 'WINEPREFIX="$ZEP_WINEPREFIX" /usr/lib/wine/wineserver -w 2>/dev/null || true' EXIT

# Wine has no sqlcmd. The stand-in of the test build, when it is built, answers the database
# queries from a folder on the search path (WINEPATH); it never goes into the folder that
# customers get.
standin="$top/build/win64/bin/sqlcmd_standin.exe"
if [ -f "$standin" ]; then
  mkdir -p "$top/build/demo/stand-ins"
  cp "$standin" "$top/build/demo/stand-ins/sqlcmd.exe"
  export WINEPATH="Z:$(printf '%s' "$top/build/demo/stand-ins" | tr '/' '\\')"
  echo "demo: the stand-in sqlcmd answers the database queries ($top/build/demo/stand-ins/sqlcmd.exe)"
fi

echo "demo: zepcli.exe on $dist/zepconfig.xml (this takes a few minutes under Wine)"
output=$(cd "$dist" && "$top/tools/wine-run.sh" ./zepcli.exe | tr -d '\r') || status=$?
echo "$output"
if [ "${status:-0}" -ne 0 ]; then
  echo "demo: zepcli.exe ended with exit code $status" >&2
  exit 1
fi

# The line after "Archived logs are located at:" holds the archive's Windows path.
archive_windows=$(printf '%s\n' "$output" | sed -n '/^Archived logs are located at:$/{n;s/^  //;p;q}')
if [ -z "$archive_windows" ]; then
  echo "demo: the output names no archive" >&2
  exit 1
fi
archive_host=$("$top/tools/wine-run.sh" winepath -u "$archive_windows" 2>/dev/null | tr -d '\r')
if [ ! -f "$archive_host" ]; then
  echo "demo: $archive_windows ($archive_host) does not exist" >&2
  exit 1
fi

mkdir -p "$top/build/demo"
copy="$top/build/demo/$(basename "$archive_host")"
cp "$archive_host" "$copy"
unzip -t "$copy"
echo
"$top/tools/demo-database.py" "$copy"
echo
echo "demo: $(unzip -Z1 "$copy" | wc -l) files in the logs archive"
echo "demo: archive at $copy"
