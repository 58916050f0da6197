#!/usr/bin/env bash
# Archiving benchmark: adds the corpus file by file through the archive object (natively and,
# when given, with the Windows build under Wine) and times Info-ZIP `zip -6 -r` on the same tree
# in the same run; prints the wall-time and size ratios, then the time per addition at entry 100
# and at entry 20,000 of a run of 20,000 small files.
#   bench/run.sh <native build> [<win64 build>]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
native=$1
win64=${2:-}
corpus_root="$top/build/bench-corpus"
corpus="$corpus_root/C/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$top/bench/make_corpus.py" "$corpus"
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sb "$corpus" | cut -f1) bytes"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
field() { awk -v k="$1" '$1 == k { print $2 }'; }

start=$(now)
(cd "$corpus" && zip -6 -r -q "$work/reference.zip" .)
zip_seconds=$(calc "$(now) - $start")
zip_bytes=$(stat -c %s "$work/reference.zip")
printf 'zip -6 -r: %.2f s, %d bytes\n' "$zip_seconds" "$zip_bytes"

report() {  # name, output of zip_bench corpus
    local seconds bytes
    seconds=$(echo "$2" | field seconds)
    bytes=$(echo "$2" | field bytes)
    printf '%s: %.2f s, %d bytes, failed %s; wall-time ratio %.3f, size ratio %.4f\n' "$1" "$seconds" "$bytes" \
        "$(echo "$2" | field failed)" "$(calc "$seconds / $zip_seconds")" "$(calc "$bytes / $zip_bytes")"
}

report native "$("$native/bench/zip_bench" corpus "$corpus" "$work/native.zip" || true)"
if [ -n "$win64" ]; then
    cp "$win64/bench/zip_bench.exe" "$win64/bin/qzip.dll" "$work/" 2>/dev/null ||
        cp "$win64/bin/zip_bench.exe" "$win64/bin/qzip.dll" "$work/"
    winpath() { echo "Z:$1" | tr / '\\'; }
    report "win64 under Wine" "$("$top/tools/wine-run.sh" "$work/zip_bench.exe" corpus "$(winpath "$corpus")" \
        "$(winpath "$work/win64.zip")" | tr -d '\r' || true)"
fi

echo "20,000 small files, time per addition:"
echo "  native: $("$native/bench/zip_bench" small "$work/small" "$work/small.zip" 20000 | tr '\n' ' ')"
if [ -n "$win64" ]; then
    echo "  win64 under Wine: $("$top/tools/wine-run.sh" "$work/zip_bench.exe" small "$(winpath "$work/small")" \
        "$(winpath "$work/small-win.zip")" 20000 | tr -d '\r' | tr '\n' ' ')"
fi
