#!/usr/bin/env bash
# Registry dump benchmark under Wine: dumps HKEY_LOCAL_MACHINE\SOFTWARE as a "CollectReg" task
# does (reg_dump_bench.exe: both registry views, as the 32-bit program on 64-bit Windows) and
# times `reg export` of the same key in the same prefix in the same run. Each side is a whole
# Wine process, timed from start to end. The two are timed in turn for several rounds
# (BENCH_ROUNDS, 5 by default), each round starting with the other than the last; the median
# ratio is reported, and the ratio of the fastest run of each (less disturbed by other work on
# the machine), with the registry calls that the dump made per key and per value (every
# registry call is a round trip to the Wine server).
#   bench/reg_bench.sh <win64 build>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
win64=$1
rounds=${BENCH_ROUNDS:-5}
key='HKEY_LOCAL_MACHINE\SOFTWARE'
work=$(mktemp -d)
prefix=$("$top/tools/wineprefix.sh")
server() { WINEPREFIX="$prefix" /usr/lib/wine/wineserver "$@"; }
trap 'server -k 2>/dev/null || true; rm -rf "$work"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
field() { awk -v k="$1" '$1 == k { print $2 }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
winpath() { echo "Z:$1" | tr / '\\'; }
wine() { "$top/tools/wine-run.sh" "$@"; }

cp "$win64/bin/reg_dump_bench.exe" "$work/"
# One server for the whole run, started before the first measurement.
server -p 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true

export_once() {
    local start
    start=$(now)
    wine reg export "$key" "$(winpath "$work/export.reg")" /y >/dev/null 2>&1
    export_seconds=$(calc "$(now) - $start")
}
dump_once() {
    local start
    start=$(now)
    out=$(wine "$work/reg_dump_bench.exe" "$key" "$(winpath "$work/dump.xml")" | tr -d '\r')
    dump_seconds=$(calc "$(now) - $start")
}

ratios=""
exports=""
dumps=""
for round in $(seq "$rounds"); do
    rm -f "$work/export.reg" "$work/dump.xml"
    if [ $((round % 2)) = 1 ]; then export_once; dump_once; else dump_once; export_once; fi
    ratios="$ratios $(calc "$dump_seconds / $export_seconds")"
    exports="$exports $export_seconds"
    dumps="$dumps $dump_seconds"
    printf 'round %d: reg export %.2f s (%d bytes), dump %.2f s (%d bytes; %.2f s inside the program)\n' "$round" \
        "$export_seconds" "$(stat -c %s "$work/export.reg")" "$dump_seconds" "$(stat -c %s "$work/dump.xml")" \
        "$(echo "$out" | field seconds)"
done
fastest() { tr ' ' '\n' | grep . | sort -g | head -1; }
fastest_export=$(echo "$exports" | fastest)
fastest_dump=$(echo "$dumps" | fastest)
calls=$(echo "$out" | field calls)
keys=$(echo "$out" | field keys)
values=$(echo "$out" | field values)
printf 'registry dump of %s under Wine: wall-time ratio %.3f against reg export (median of %d rounds; each:%s)\n' \
    "$key" "$(echo "$ratios" | median)" "$rounds" "$ratios"
printf 'fastest runs: dump %.2f s, reg export %.2f s: ratio %.3f\n' "$fastest_dump" "$fastest_export" \
    "$(calc "$fastest_dump / $fastest_export")"
printf 'registry calls: %d for %d keys opened and %d values read: %.2f per key besides one per value\n' \
    "$calls" "$keys" "$values" "$(calc "($calls - $values) / $keys")"
