#!/usr/bin/env bash
# Digest benchmark: the SHA-1 of a 1 GiB file as the file tasks take it (natively and, when
# given, with the Windows build under Wine) against `openssl sha1` of the same file in the same
# run. Prints the throughput ratios (openssl's time over ours: 1 is openssl's speed, more is
# faster): the median of the rounds, and the ratio of the fastest run of each, less disturbed by
# other work on the machine; then the in-memory speed of the portable compression and of the SHA
# instructions.
#   bench/sha1.sh <native build> [<win64 build>]
source "$(dirname "$0")/common.sh"
native=$1
win64=${2:-}
file="$top/build/bench-data/sha1-1gib.bin"
if [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" != 1073741824 ]; then
    mkdir -p "$(dirname "$file")"
    head -c 1073741824 /dev/urandom >"$file"
fi
[ -n "$win64" ] && cp "$win64/bin/sha1_bench.exe" "$work/"
expected=$(openssl sha1 -r "$file" | cut -d' ' -f1 | tr a-f A-F)

declare -A ratio fastest
names=$(builds "$win64")
for round in $(seq "$rounds"); do
    start=$(now)
    openssl sha1 "$file" >/dev/null
    openssl_seconds=$(calc "$(now) - $start")
    fastest[openssl]="${fastest[openssl]:-} $openssl_seconds"
    line=$(printf 'round %d: openssl sha1 %.2f s' "$round" "$openssl_seconds")
    for name in $names; do
        if [ "$name" = native ]; then
            out=$("$native/bench/sha1_bench" file "$file")
        else
            out=$(under_wine "$work/sha1_bench.exe" file "$(winpath "$file")" | tr -d '\r')
        fi
        [ "$(echo "$out" | field sha1)" = "$expected" ] || { echo "$name: wrong digest"; echo "$out"; exit 1; }
        seconds=$(echo "$out" | field seconds)
        ratio[$name]="${ratio[$name]:-} $(calc "$openssl_seconds / $seconds")"
        fastest[$name]="${fastest[$name]:-} $seconds"
        line="$line, $name $(printf '%.2f' "$seconds") s"
    done
    echo "$line"
done
for name in $names; do
    printf 'SHA-1 of 1 GiB, %s: throughput ratio to openssl sha1 %.3f (median of %d rounds; each:%s), fastest runs %.3f\n' \
        "$(label "$name")" "$(echo "${ratio[$name]}" | median)" "$rounds" "${ratio[$name]}" \
        "$(calc "$(echo "${fastest[openssl]}" | minimum) / $(echo "${fastest[$name]}" | minimum)")"
done
out=$("$native/bench/sha1_bench" memory 512)
printf 'in memory, 512 MiB: portable %.0f MB/s, SHA instructions %s\n' \
    "$(calc "536.870912 / $(echo "$out" | field portable-seconds)")" \
    "$(s=$(echo "$out" | field sha-instructions-seconds); [ "$s" = none ] && echo none || printf '%.0f MB/s' "$(calc "536.870912 / $s")")"
