#!/usr/bin/env bash
# Listing benchmark: a recursive "ListFiles" run of zepcli.exe under Wine over 200,000 files in
# nested folders, and over 50,000 in the same shape; prints the time and peak memory of each
# and the ratio of their times per file (1 when the time grows in proportion to the files).
# The anchor is `find` printing the size and times of every entry of the same tree.
#   bench/listing.sh <win64 build>
source "$(dirname "$0")/common.sh"
win64=$1
install_zepcli "$win64"

declare -A per_file
for files in 50000 200000; do
    tree="$top/build/bench-listing/$files"
    python3 "$top/bench/make_tree.py" "$tree" "$files"
    cat >"$app/list.xml" <<XML
<?xml version="1.0"?>
<DiagConfig version="bench">
  <Section option="sysinfo">
    <ListFiles path="$(winpath "$tree")" recursive="true"/>
  </Section>
</DiagConfig>
XML
    start=$(now)
    find "$tree" -printf '%p %s %A@ %T@ %C@\n' >/dev/null
    find_seconds=$(calc "$(now) - $start")
    rm -rf "$work/out"
    start=$(now)
    (cd "$app" && /usr/bin/time -f 'peak-kb %M' -o "$work/time" \
        "$top/tools/wine-run.sh" zepcli.exe -sysinfo -config=list.xml "-logdir=$(winpath "$work/out")" >/dev/null)
    seconds=$(calc "$(now) - $start")
    listed=$(grep -c '<File ' "$work/out/zeplog.xml" || true)
    [ "$listed" -ge "$files" ] || { echo "$listed of $files files listed"; exit 1; }
    per_file[$files]=$(calc "$seconds / $files")
    printf 'ListFiles of %d files: %.2f s, peak memory %.0f MB, time ratio to find %.1f\n' "$files" "$seconds" \
        "$(calc "$(field peak-kb <"$work/time") / 1024")" "$(calc "$seconds / $find_seconds")"
done
printf 'time per file at 200,000 over time per file at 50,000: %.3f\n' "$(calc "${per_file[200000]} / ${per_file[50000]}")"
