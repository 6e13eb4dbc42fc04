#!/usr/bin/env bash
# Builds the Debian package in build/package and checks it: lintian finds no
# errors; as root, it installs with dpkg, its desktop entry and metainfo
# validate, the installed quadrelle shows the package's version, and it
# removes cleanly. Needs the packaging tools (installed here when root).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
ensure_packages dpkg-dev file lintian desktop-file-utils appstream
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADREL_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/quadrelle_*.deb
cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/quadrelle_*.deb)
echo "package: $deb"
lintian --fail-on error "$deb"
[ "$(id -u)" -eq 0 ] || { echo "not root: the install check is skipped"; exit 0; }
version=$(dpkg-deb -f "$deb" Version)
dpkg -i "$deb" >/dev/null
trap 'dpkg -r quadrelle >/dev/null 2>&1 || true' EXIT
desktop-file-validate /usr/share/applications/*quadrelle*.desktop
appstreamcli validate --no-net /usr/share/metainfo/*quadrelle*.metainfo.xml
got=$(quadrelle --version)
[ "$got" = "quadrelle $version" ] || { echo "quadrelle --version says '$got', not 'quadrelle $version'"; exit 1; }
echo "installed: $got"
dpkg -r quadrelle >/dev/null
trap - EXIT
if [ -e /usr/bin/quadrelle ] || [ -e /usr/share/quadrelle ]; then
    echo "files left after removal"; exit 1
fi
echo "removed cleanly"
