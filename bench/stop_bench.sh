#!/usr/bin/env bash
# Stop latency benchmark under Wine: for each kind of long task, one collection whose "sysinfo"
# section holds only that task runs to its end (the anchor: how long the task takes here), then
# runs again and again with the stop flag set at moments spread over that time (BENCH_MOMENTS,
# 5 by default: 1/6 to 5/6 of it), as Stop, Escape, the close box or Ctrl+C set it. Printed per
# kind: the longest time from the stop to the end of the run, its ratio to the goal of 2 s, and
# its ratio to the anchor. BENCH_KINDS chooses some of the kinds (registry digest database walk
# archiving).
#   bench/stop_bench.sh <win64 build>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
win64=$(cd "$1" && pwd)
moments=${BENCH_MOMENTS:-5}
work=$(mktemp -d)
prefix=$("$top/tools/wineprefix.sh")
server() { WINEPREFIX="$prefix" /usr/lib/wine/wineserver "$@"; }
trap 'server -k 2>/dev/null || true; rm -rf "$work"' EXIT

calc() { awk "BEGIN { print $1 }"; }
field() { awk -v k="$1" '$1 == k { print $2 }'; }
winpath() { echo "Z:$1" | tr / '\\'; }
wine() { "$top/tools/wine-run.sh" "$@"; }

# The fixtures: a large file (digested, and archived whole), a deep tree of profile-like
# folders, and the sqlcmd stand-in on the search path.
mkdir -p "$work/data" "$work/stand ins"
truncate -s 4G "$work/data/big.bin"
seq 1 30000000 > "$work/data/big.log"
python3 - "$work/tree" <<'EOF'
import os, sys
for u in range(4000):
    d = os.path.join(sys.argv[1], "u%04d" % u, "Temp")
    os.makedirs(d)
    open(os.path.join(d, "a.log"), "w").write("x")
EOF
cp "$win64/bin/sqlcmd_standin.exe" "$work/stand ins/sqlcmd.exe"
export WINEPATH
WINEPATH=$(winpath "$work/stand ins")

read -r -a kinds <<< "${BENCH_KINDS:-registry digest database walk archiving}"
task_of() {
    case $1 in
        registry) echo '<CollectReg reg="HKEY_LOCAL_MACHINE\SOFTWARE"/>' ;;
        digest) echo "<ListFiles path=\"$(winpath "$work/data/big.bin")\" checksums=\"true\"/>" ;;
        database) echo '<CorvanDataBaseInfo/>' ;;
        walk) echo "<ListFiles path=\"$(winpath "$work/tree")\\*\\Temp\\*\"/>" ;;
        archiving) echo "<CollectFiles path=\"$(winpath "$work/data/big.log")\" notruncate=\"true\"/>" ;;
    esac
}

server -p 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true

run=0
# One run of the kind's collection; prints what the program measured.
collect() {
    run=$((run + 1))
    rm -rf "$work/logs"
    mkdir -p "$work/logs"
    wine "$win64/bin/stop_latency_bench.exe" "$(winpath "$work/$1.xml")" "$(winpath "$work/logs")" "$2" | tr -d '\r'
    # Commands that could not start, with the system's reason: on a loaded machine they are
    # what this run shows besides its times.
    grep -o 'Could not create child process[^"]*' "$work/logs/zeplog.xml" 2>/dev/null | sed 's/^/  start failure: /' >&2 || true
}

printf '%-10s %10s %16s %14s %14s\n' kind "full run" "longest stop" "ratio to 2 s" "ratio to full"
for kind in "${kinds[@]}"; do
    printf '<?xml version="1.0" encoding="windows-1252"?>\n<DiagConfig version="bench" maxsize="4000">\n<Section option="sysinfo">\n%s\n</Section>\n</DiagConfig>\n' \
        "$(task_of "$kind")" > "$work/$kind.xml"
    full=$(collect "$kind" -1 | field run_seconds)
    longest=0
    for m in $(seq "$moments"); do
        delay=$(calc "int($full * 1000 * $m / ($moments + 1))")
        latency=$(collect "$kind" "$delay" | field stop_to_end_seconds)
        [ -n "$latency" ] || latency=0  # the run ended before the moment came
        longest=$(calc "($latency > $longest) ? $latency : $longest")
    done
    printf '%-10s %9.2fs %15.2fs %14.3f %14.3f\n' "$kind" "$full" "$longest" "$(calc "$longest / 2")" \
        "$(calc "$longest / $full")"
done
echo "event-log backup: not measured (Wine's event-log service is a stub that returns at once)"
