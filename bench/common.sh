# Shared by the benchmark scripts: the work folder, the corpus and small helpers.
# The machine's speed drifts between runs, so each benchmark times its subjects in turn for
# several rounds (BENCH_ROUNDS, 3 by default) and reports the median of the rounds' ratios.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${BENCH_ROUNDS:-3}
corpus="$top/build/bench-corpus/C/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$top/bench/make_corpus.py" "$corpus"
echo "corpus: $(find "$corpus" -type f | wc -l) files, $(du -sb "$corpus" | cut -f1) bytes"

now() { date +%s.%N; }
calc() { awk "BEGIN { print $1 }"; }
field() { awk -v k="$1" '$1 == k { print $2 }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
minimum() { tr ' ' '\n' | grep . | sort -g | awk 'NR == 1'; }
winpath() { echo "Z:$1" | tr / '\\'; }
under_wine() { "$top/tools/wine-run.sh" "$@"; }

# The builds a benchmark compares: native, and win64 when a Windows build is given.
builds() { echo native; [ -z "${1:-}" ] || echo win64; }
label() { if [ "$1" = win64 ]; then echo "win64 under Wine"; else echo "$1"; fi; }

# Keeps the prefix's Wine server running until the script ends, so that a timed program run
# does not include the start of the server (which Windows does not have).
keep_wine_server() {
    WINEPREFIX=$("$top/tools/wineprefix.sh")
    export WINEPREFIX
    /usr/lib/wine/wineserver -p 2>/dev/null || true  # already running
    trap 'rm -rf "$work"; /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
}

# The console program of a Windows build in "$work/app", run once so that what Wine loads the
# first time is not timed.
install_zepcli() {
    app="$work/app"
    mkdir -p "$app"
    cp "$1/bin/zep.dll" "$1/bin/qzip.dll" "$1/bin/zepcli.exe" "$app/"
    keep_wine_server
    (cd "$app" && under_wine zepcli.exe -help >/dev/null)
}
