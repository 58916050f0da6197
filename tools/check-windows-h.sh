#!/usr/bin/env bash
# Fails when a source file outside the Windows parts of the platform layer and of the dialog
# layer includes <windows.h>. Five helpers are Windows programs by nature and exempt: the
# driver that works the dialog program's windows, the mail provider it records mail with, the
# library that tells when it is loaded (planted beside the programs by the tests), the program
# that lists the characters of the system's code page as the system itself converts them (the
# tests' reference, kept apart from the conversions it checks), and the benchmark's floor, a
# walk through bare Win32 calls that ours are measured against.
set -euo pipefail
cd "$1"
hits=$(git ls-files -co --exclude-standard -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.inc' \
         | grep -v -e '^platform/win/' -e '^gui/framework/win/' -e '^build/' \
                  -e '^tests/programs/gui_driver\.cpp$' -e '^tests/mail/recording_mapi32\.cpp$' \
                  -e '^tests/planted/recording_library\.cpp$' -e '^tests/programs/code_page_characters\.cpp$' \
                  -e '^bench/file_walk_floor\.cpp$' \
         | xargs -r grep -l -i -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]windows\.h[>"]' || true)
if [ -n "$hits" ]; then
  echo "windows.h included outside platform/win and gui/framework/win:"
  echo "$hits"
  exit 1
fi
echo "windows.h appears only in platform/win and gui/framework/win"
