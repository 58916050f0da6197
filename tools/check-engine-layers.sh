#!/usr/bin/env bash
# Fails when a layer of the engine includes a header of a layer built on it. The layers, from
# the bottom: redact, report, core, files, tasks, preview; each may include those below it and none above.
set -euo pipefail
cd "$1"
layers=(redact report core files tasks preview)
failed=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  above=("${layers[@]:i+1}")
  [ ${#above[@]} -eq 0 ] && continue
  pattern=$(IFS='|'; echo "${above[*]}")
  hits=$(grep -n -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"engine/(${pattern})/" \
           engine/"${layers[i]}"/*.cpp engine/"${layers[i]}"/*.h || true)
  if [ -n "$hits" ]; then
    echo "engine/${layers[i]} includes a layer built on it:"
    echo "$hits"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "each engine layer includes only the layers below it (${layers[*]})"
exit $failed
