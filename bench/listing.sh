#!/usr/bin/env bash
# Listing benchmark: a recursive "ListFiles" run of zepcli.exe under Wine over 200,000 files in
# nested folders, and over 50,000 in the same shape, in turn for several rounds; prints the
# fastest time and the peak memory of each, and the ratio of their times per file (1 when the
# time grows in proportion to the files). The anchor is `find` printing the size and times of
# every entry of the same tree in the same round.
#   bench/listing.sh <win64 build>
source "$(dirname "$0")/common.sh"
win64=$1
install_zepcli "$win64"
sizes="50000 200000"
for files in $sizes; do
    python3 "$top/bench/make_tree.py" "$top/build/bench-listing/$files" "$files"
    cat >"$app/list-$files.xml" <<XML
<?xml version="1.0"?>
<DiagConfig version="bench">
  <Section option="sysinfo">
    <ListFiles path="$(winpath "$top/build/bench-listing/$files")" recursive="true"/>
  </Section>
</DiagConfig>
XML
done

declare -A times ratio peak
for round in $(seq "$rounds"); do
    line="round $round:"
    for files in $sizes; do
        start=$(now)
        find "$top/build/bench-listing/$files" -printf '%p %s %A@ %T@ %C@\n' >/dev/null
        find_seconds=$(calc "$(now) - $start")
        rm -rf "$work/out"
        start=$(now)
        (cd "$app" && /usr/bin/time -f 'peak-kb %M' -o "$work/time" \
            "$top/tools/wine-run.sh" zepcli.exe -sysinfo "-config=list-$files.xml" "-logdir=$(winpath "$work/out")" >/dev/null)
        seconds=$(calc "$(now) - $start")
        listed=$(grep -c '<File ' "$work/out/zeplog.xml" || true)
        [ "$listed" = "$files" ] || { echo "$listed of $files files listed"; exit 1; }
        times[$files]="${times[$files]:-} $seconds"
        ratio[$files]="${ratio[$files]:-} $(calc "$seconds / $find_seconds")"
        peak[$files]=$(calc "$(field peak-kb <"$work/time") / 1024")
        line="$line $files files $(printf '%.2f' "$seconds") s (find $(printf '%.2f' "$find_seconds") s),"
    done
    echo "${line%,}"
done
for files in $sizes; do
    printf 'ListFiles of %d files: fastest %.2f s, peak memory %.0f MB, time ratio to find %.1f (median)\n' "$files" \
        "$(echo "${times[$files]}" | minimum)" "${peak[$files]}" "$(echo "${ratio[$files]}" | median)"
done
printf 'time per file at 200,000 over time per file at 50,000 (fastest runs): %.3f\n' \
    "$(calc "$(echo "${times[200000]}" | minimum) / 200000 / ($(echo "${times[50000]}" | minimum) / 50000)")"
