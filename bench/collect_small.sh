#!/usr/bin/env bash
# CollectFiles of many small files: a recursive "CollectFiles" run of zepcli.exe under Wine over
# 15,000 and over 60,000 files of about 200 bytes in nested folders, against the floor, a bare
# Win32 walk of the same tree that asks each file's attributes, opens it and reads it whole
# (bench/file_walk_floor.cpp, timed by itself), in turn for several rounds. Prints the ratio of
# each run to the floor (the program's start, its log and the archive included) and how the
# time per file grows from 15,000 to 60,000 files (1.0: linear).
#   bench/collect_small.sh <win64 build>
source "$(dirname "$0")/common.sh"
win64=$1
install_zepcli "$win64"
cp "$win64/bin/file_walk_floor.exe" "$work/"
sizes="15000 60000"
for files in $sizes; do
    tree="$top/build/bench-collect/$files"
    python3 "$top/bench/make_tree.py" "$tree" "$files" 200
    cat >"$app/collect-$files.xml" <<XML
<?xml version="1.0"?>
<DiagConfig version="bench">
  <Section option="sysinfo">
    <CollectFiles path="$(winpath "$tree")" recursive="true"/>
  </Section>
</DiagConfig>
XML
done

declare -A ratio times
for round in $(seq "$rounds"); do
    line="round $round:"
    for files in $sizes; do
        tree="$top/build/bench-collect/$files"
        floor=$(under_wine "$work/file_walk_floor.exe" "$(winpath "$tree")" | tr -d '\r')
        [ "$(echo "$floor" | field files)" = "$files" ] || { echo "the floor walk read: $floor"; exit 1; }
        floor_seconds=$(echo "$floor" | field seconds)
        rm -rf "$work/out"
        start=$(now)
        (cd "$app" && under_wine zepcli.exe -sysinfo "-config=collect-$files.xml" "-logdir=$(winpath "$work/out")" >/dev/null)
        seconds=$(calc "$(now) - $start")
        archived=$(grep -c 'Status="Archive successful"' "$work/out/zeplog.xml" || true)
        [ "$archived" = "$files" ] || { echo "$archived of $files files archived"; exit 1; }
        times[$files]="${times[$files]:-} $seconds"
        ratio[$files]="${ratio[$files]:-} $(calc "$seconds / $floor_seconds")"
        line="$line $files files $(printf '%.2f' "$seconds") s (floor $(printf '%.2f' "$floor_seconds") s),"
    done
    echo "${line%,}"
done
for files in $sizes; do
    printf 'CollectFiles of %d small files under Wine: fastest %.2f s, ratio to the floor %.2f (median of %d rounds; each:%s)\n' \
        "$files" "$(echo "${times[$files]}" | minimum)" "$(echo "${ratio[$files]}" | median)" "$rounds" "${ratio[$files]}"
done
printf 'time per file at 60,000 over time per file at 15,000 (fastest runs): %.3f\n' \
    "$(calc "$(echo "${times[60000]}" | minimum) / 60000 / ($(echo "${times[15000]}" | minimum) / 15000)")"
