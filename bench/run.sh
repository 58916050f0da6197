#!/usr/bin/env bash
# Every benchmark in turn; each prints its ratios against an anchor measured in the same run.
#   bench/run.sh <native build> [<win64 build>]
set -euo pipefail
here=$(dirname "$0")
"$here/zip.sh" "$@"
"$here/sha1.sh" "$@"
"$here/report_bench.py" "$1"
"$1/bench/redact_bench"
if [ -n "${2:-}" ]; then
    "$here/collect.sh" "$2"
    "$here/collect_small.sh" "$2"
    "$here/listing.sh" "$2"
    "$here/commands_bench.py" "$2"
fi
