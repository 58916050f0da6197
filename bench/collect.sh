#!/usr/bin/env bash
# CollectFiles benchmark: a "CollectFiles" run of zepcli.exe under Wine over the corpus, without
# and with digests, against Info-ZIP `zip -6 -r` of the same tree in the same run. Prints the
# wall-time ratios (ours over zip's): the median of the rounds, and the ratio of the fastest run
# of each, less disturbed by other work on the machine (the zip library compresses on every
# core, `zip` on one, so other work slows ours more).
#   bench/collect.sh <win64 build>
source "$(dirname "$0")/common.sh"
win64=$1
install_zepcli "$win64"
for kind in plain digests; do
    extra=""
    [ "$kind" = digests ] && extra=' checksums="true"'
    cat >"$app/$kind.xml" <<XML
<?xml version="1.0"?>
<DiagConfig version="bench">
  <Section option="sysinfo">
    <CollectFiles path="$(winpath "$corpus")" recursive="true"$extra/>
  </Section>
</DiagConfig>
XML
done
files=$(find "$corpus" -type f | wc -l)

# One zepcli run; checks that every file of the corpus was archived and prints its seconds.
collect() {
    local out="$work/out-$1"
    rm -rf "$out"
    local start
    start=$(now)
    (cd "$app" && under_wine zepcli.exe -sysinfo "-config=$1.xml" "-logdir=$(winpath "$out")" >/dev/null)
    local seconds
    seconds=$(calc "$(now) - $start")
    local archived
    archived=$(grep -c 'Status="Archive successful"' "$out/zeplog.xml" || true)
    [ "$archived" = "$files" ] || { echo "$1: $archived of $files files archived" >&2; exit 1; }
    echo "$seconds"
}

declare -A ratio fastest
fastest[zip]=""
for round in $(seq "$rounds"); do
    rm -f "$work/reference.zip"
    start=$(now)
    (cd "$corpus" && zip -6 -r -q "$work/reference.zip" .)
    zip_seconds=$(calc "$(now) - $start")
    fastest[zip]="${fastest[zip]} $zip_seconds"
    line=$(printf 'round %d: zip -6 -r %.2f s' "$round" "$zip_seconds")
    for kind in plain digests; do
        seconds=$(collect "$kind")
        ratio[$kind]="${ratio[$kind]:-} $(calc "$seconds / $zip_seconds")"
        fastest[$kind]="${fastest[$kind]:-} $seconds"
        line="$line, $kind $(printf '%.2f' "$seconds") s"
    done
    echo "$line"
done
for kind in plain digests; do
    label="without digests"
    [ "$kind" = digests ] && label="with digests"
    printf 'CollectFiles through zepcli.exe under Wine, %s: wall-time ratio to zip -6 -r %.3f (median of %d rounds; each:%s), fastest runs %.3f\n' \
        "$label" "$(echo "${ratio[$kind]}" | median)" "$rounds" "${ratio[$kind]}" \
        "$(calc "$(echo "${fastest[$kind]}" | minimum) / $(echo "${fastest[zip]}" | minimum)")"
done
