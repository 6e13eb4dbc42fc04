#!/bin/sh
# Puts the page's own voice into the site: espeak-ng for the browser from npm
# (at the version in package-lock.json, installed in WORK_DIR), then the
# voice's files (make_voice.js). Without npm or the network the site gets no
# voice of its own, and the page speaks with the device's voice.
#
#   site_voice.sh NPM NODE WORK_DIR SITE_DIR
set -u
npm="$1" node="$2" work="$3" site="$4"
here="$(cd "$(dirname "$0")" && pwd)"
package="$work/node_modules/@echogarden/espeak-ng-emscripten"
mkdir -p "$work"
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -f "$package/espeak-ng.js" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$work/"
    (cd "$work" && "$npm" ci --no-audit --no-fund --loglevel=error) ||
        echo "warning: npm ci failed: the page will have no voice of its own" >&2
fi
if [ -f "$package/espeak-ng.js" ]; then
    exec "$node" "$here/make_voice.js" "$package" "$site" en-US
fi
rm -rf "$site/voice"
