#!/usr/bin/env bash
# Installs everything the builds and tests need on a fresh Debian 12 machine, and fetches the
# Debian source packages that the Windows builds compile. Idempotent: a second run does nothing
# that is already done.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/build/deps"

packages=(
  cmake ninja-build make g++ pkg-config dpkg-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  libz-mingw-w64-dev
  wine64 wine
  libtinyxml-dev zlib1g-dev libdeflate-dev libgtest-dev googletest nlohmann-json3-dev
  zip unzip p7zip-full libxml2-utils python3 openssl time locales tzdata
  xvfb x11-apps xdotool imagemagick
  chromium chromium-driver python3-selenium fonts-dejavu-core
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sources=/etc/apt/sources.list.d/debian.sources
need_update=0
if [ -f "$sources" ] && ! grep -q 'deb-src' "$sources"; then
  as_root sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  need_update=1
fi
if [ ! -f "$sources" ] && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | as_root tee -a /etc/apt/sources.list >/dev/null
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  as_root apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Locales whose code pages end-to-end runs need: Wine takes its ANSI code page from the Unix
# locale (ru_RU: 1251; ja_JP: 932; zh_CN: 936; ko_KR: 949; zh_TW: 950).
generate=0
for name in ru_RU ja_JP zh_CN ko_KR zh_TW; do
  locale -a 2>/dev/null | grep -x "$name\.utf8" >/dev/null && continue
  grep -q "^$name\.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null || echo "$name.UTF-8 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
  generate=1
done
[ $generate -eq 0 ] || as_root locale-gen >/dev/null

# Debian source packages compiled for the Windows targets.
mkdir -p "$deps"
fetch_source() {   # package, folder name under build/deps
  local pkg=$1 dir=$2
  [ -d "$deps/$dir" ] && return 0
  local tmp; tmp=$(mktemp -d "$deps/.fetch.XXXXXX")
  (cd "$tmp" && apt-get source -qq "$pkg" >/dev/null 2>&1)
  local unpacked; unpacked=$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$unpacked" ] || { echo "setup: apt-get source $pkg failed" >&2; exit 1; }
  mv "$unpacked" "$deps/$dir"
  rm -rf "$tmp"
}
fetch_source tinyxml tinyxml
fetch_source libdeflate libdeflate
[ -d /usr/src/googletest ] || { echo "setup: /usr/src/googletest missing" >&2; exit 1; }

# A private Wine prefix for every test and demo run.
"$top/tools/wineprefix.sh" >/dev/null
echo "setup: ready"
