#!/usr/bin/env bash
# Builds the Debian package in build/package with Debian's build flags and
# checks it as a distribution would take it: lintian (pedantic, with infos)
# prints no tag at all, every program has the stack protector (lintian sees
# to fortify, relro and bind-now), and the files are where Debian's games
# keep them. As root it then installs the package with dpkg, validates its
# menu entry and metainfo, starts the installed game (it must find its data
# from an empty directory) and both programs' --version, and removes it
# cleanly. Needs the packaging tools (installed here when root).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/deps.sh
ensure_packages dpkg-dev file binutils lintian desktop-file-utils appstream
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUADREL_TESTS=OFF \
    -DQUADREL_DEB_BUILDFLAGS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
rm -f "$build"/quadrelle_*.deb
cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/quadrelle_*.deb)
echo "package: $deb"

fail() { echo "$*"; exit 1; }

tags=$(lintian -i -I --pedantic "$deb" 2>/dev/null) || fail "lintian failed: $tags"
[ -z "$tags" ] || fail "lintian: $tags"
echo "lintian: no tag"

# The files in their places, the developers' driver left out.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/games/quadrelle ./usr/bin/quadrelle-db \
    ./usr/share/games/quadrelle/ques.db ./usr/share/games/quadrelle/EGAVGA.BGI \
    ./usr/share/applications/io.github.quadrelle.Quadrelle.desktop \
    ./usr/share/metainfo/io.github.quadrelle.Quadrelle.metainfo.xml \
    ./usr/share/icons/hicolor/48x48/apps/io.github.quadrelle.Quadrelle.png \
    ./usr/share/doc/quadrelle/copyright ./usr/share/doc/quadrelle/making-a-set.md \
    ./usr/share/doc/quadrelle/examples/class-quiz/questions.csv \
    ./usr/share/doc/quadrelle/examples/class-quiz.quadrelle \
    ./usr/share/mime/packages/io.github.quadrelle.Quadrelle.xml \
    ./usr/share/icons/hicolor/48x48/mimetypes/application-x-quadrelle-set.png; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
if grep -q "quadrel-headless" <<<"$contents"; then fail "the package holds quadrel-headless"; fi

# Every program compiled with the stack protector.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in "$unpacked"/usr/games/quadrelle "$unpacked"/usr/bin/quadrelle-db; do
    symbols=$(nm -D "$program")
    grep -q " __stack_chk_fail" <<<"$symbols" || fail "$program: no stack protector"
done
echo "hardening: stack protector in every program"

[ "$(id -u)" -eq 0 ] || { echo "not root: the install check is skipped"; exit 0; }
version=$(dpkg-deb -f "$deb" Version)
dpkg -i "$deb" >/dev/null
trap 'dpkg -r quadrelle >/dev/null 2>&1 || true; rm -rf "$unpacked"' EXIT
desktop-file-validate /usr/share/applications/io.github.quadrelle.Quadrelle.desktop
packaging/check-metainfo.sh /usr/share/metainfo/io.github.quadrelle.Quadrelle.metainfo.xml
for program in /usr/games/quadrelle /usr/bin/quadrelle-db; do
    name=$(basename "$program")
    said=$("$program" --version)
    got=${said%%$'\n'*}
    [ "$got" = "$name $version" ] || fail "$name --version says '$got', not '$name $version'"
    grep -q "MIT licence" <<<"$said" || fail "$name --version names no licence"
    echo "installed: $got"
done

# The installed game from an empty directory: it finds its data in
# /usr/share/games/quadrelle and keeps its saves in the player's data home.
home=$(mktemp -d)
(cd "$home" && HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    QUADRELLE_TEST_KEYS="1500:Ctrl-C" /usr/games/quadrelle >"$home/out" 2>"$home/err") || true
said=$(cat "$home/out" "$home/err")
[ "$(cat "$home/out")" = "Quadrelle(tm) prematurely terminated." ] && [ -d "$home/data/quadrelle" ] ||
    { rm -rf "$home"; fail "the installed game did not start with its data: $said"; }
rm -rf "$home"
echo "installed: the game starts with its data"

# The example set file is sound, and the installed game plays it (its saves
# apart, by its title).
home=$(mktemp -d)
quadrelle-db check /usr/share/doc/quadrelle/examples/class-quiz.quadrelle >/dev/null ||
    { rm -rf "$home"; fail "the example set file does not check sound"; }
(cd "$home" && HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    QUADRELLE_TEST_KEYS="1500:Ctrl-C" /usr/games/quadrelle \
    /usr/share/doc/quadrelle/examples/class-quiz.quadrelle >"$home/out" 2>"$home/err") || true
[ -d "$home/data/quadrelle/sets/Class quiz-"* ] ||
    { said=$(cat "$home/out" "$home/err"); rm -rf "$home"; fail "the example set did not play: $said"; }
rm -rf "$home"
echo "installed: the example set file plays"

dpkg -r quadrelle >/dev/null
trap 'rm -rf "$unpacked"' EXIT
for path in /usr/games/quadrelle /usr/bin/quadrelle-db /usr/share/games/quadrelle \
    /usr/share/doc/quadrelle; do
    [ ! -e "$path" ] || fail "$path left after removal"
done
echo "removed cleanly"
