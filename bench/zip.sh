#!/usr/bin/env bash
# Archiving benchmark: adds the corpus file by file through the archive object (natively and,
# when given, with the Windows build under Wine) and times Info-ZIP `zip -6 -r` on the same tree
# in the same run; prints the wall-time and size ratios, then, for a run of 100,000 small files,
# the time per addition at entries 100, 20,000 and 100,000 and how the time per file of the whole
# run compares with that of its first 25,000 files (1.0: linear).
# The machine's speed drifts between runs, so the three are timed in turn for several rounds
# (BENCH_ROUNDS, 3 by default); every round gives its own ratios and the median is reported.
#   bench/zip.sh <native build> [<win64 build>]
source "$(dirname "$0")/common.sh"
native=$1
win64=${2:-}

if [ -n "$win64" ]; then
    cp "$win64/bin/zip_bench.exe" "$win64/bin/qzip.dll" "$work/"
fi

declare -A ratio size
names=$(builds "$win64")
for round in $(seq "$rounds"); do
    rm -f "$work/reference.zip"
    start=$(now)
    (cd "$corpus" && zip -6 -r -q "$work/reference.zip" .)
    zip_seconds=$(calc "$(now) - $start")
    zip_bytes=$(stat -c %s "$work/reference.zip")
    line=$(printf 'round %d: zip -6 -r %.2f s' "$round" "$zip_seconds")
    for name in $names; do
        if [ "$name" = native ]; then
            out=$("$native/bench/zip_bench" corpus "$corpus" "$work/$name.zip" || true)
        else
            out=$(under_wine "$work/zip_bench.exe" corpus "$(winpath "$corpus")" \
                  "$(winpath "$work/$name.zip")" | tr -d '\r' || true)
        fi
        seconds=$(echo "$out" | field seconds)
        failed=$(echo "$out" | field failed)
        [ "$failed" = 0 ] || { echo "$name: $failed files were not added"; echo "$out"; exit 1; }
        ratio[$name]="${ratio[$name]:-} $(calc "$seconds / $zip_seconds")"
        size[$name]=$(calc "$(echo "$out" | field bytes) / $zip_bytes")
        line="$line, $name $(printf '%.2f' "$seconds") s"
    done
    echo "$line"
done
for name in $names; do
    printf '%s: wall-time ratio %.3f (median of %d rounds; each:%s), size ratio %.4f\n' "$(label "$name")" \
        "$(echo "${ratio[$name]}" | median)" "$rounds" "${ratio[$name]}" "${size[$name]}"
done

small_files=${BENCH_SMALL_FILES:-100000}
small="$top/build/bench-small-tree/$small_files"
python3 "$top/bench/make_tree.py" "$small" "$small_files"
echo "$small_files small files, time per addition:"
echo "  native: $("$native/bench/zip_bench" small "$small" "$work/small.zip" "$small_files" | tr '\n' ' ')"
if [ -n "$win64" ]; then
    echo "  win64 under Wine: $(under_wine "$work/zip_bench.exe" small "$(winpath "$small")" \
        "$(winpath "$work/small-win.zip")" "$small_files" | tr -d '\r' | tr '\n' ' ')"
fi
