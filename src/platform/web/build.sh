#!/usr/bin/env bash
# Builds the web site (the game as WebAssembly with its page) with Debian's
# emscripten, the web preset: src/platform/web/build.sh [BUILD_DIR]
# (default build/web); the site ends up in BUILD_DIR/site.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
out="${1:-$root/build/web}"
command -v emcmake >/dev/null || { echo "build.sh: emcmake not found (apt-get install emscripten)" >&2; exit 1; }
# emcc's optimiser runs on node with Debian's own modules (acorn and others).
if [ -z "${NODE_PATH:-}" ]; then
    acorn="$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/acorn/package.json$' || true)"
    NODE_PATH="$(dirname "$(dirname "${acorn:-/usr/share/nodejs/acorn/package.json}")")"
    export NODE_PATH
fi
# The preset is the project's: configure from its root, the build directory
# taken whole from where the script was called.
out="$(realpath -m "$out")"
cd "$root"
if [ ! -f "$out/CMakeCache.txt" ]; then
    emcmake cmake --preset web -B "$out" >/dev/null
fi
# The linker writes into the site folder, which a clean of it may have taken.
mkdir -p "$out/site"
cmake --build "$out" -j"${QUADREL_JOBS:-$(nproc)}" --target site
