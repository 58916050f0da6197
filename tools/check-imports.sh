#!/usr/bin/env bash
# Fails when a shipped binary imports, at its start, a library that is not among Windows' known
# DLLs (which the system always takes from its own folder) nor our own zep.dll: the loader would
# look for such a library beside the program first, where anyone may have put one of its name.
# Those are imported late instead (cmake/delayed_imports.cmake), which objdump does not list among
# the imports. Usage: check-imports.sh objdump bin-folder
set -euo pipefail
objdump=$1
bin=$2
known='^(advapi32|comdlg32|gdi32|kernel32|msvcrt|ole32|oleaut32|rpcrt4|shell32|shlwapi|user32|ws2_32)\.dll$'
status=0
for binary in zep.dll qzip.dll zepcli.exe zepgui.exe; do
  while read -r library; do
    lower=$(echo "$library" | tr 'A-Z' 'a-z')
    if ! [[ $lower =~ $known ]] && ! { [ "$lower" = zep.dll ] && [ "${binary##*.}" = exe ]; }; then
      echo "$binary imports $library when it starts"
      status=1
    fi
  done < <("$objdump" -p "$bin/$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
done
[ $status -eq 0 ] && echo "the shipped binaries import only known DLLs (and zep.dll) when they start"
exit $status
