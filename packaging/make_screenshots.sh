#!/usr/bin/env bash
# Takes the screenshots for the software centre (packaging/screenshots/) with
# the headless driver: the title, the set-up form and a question, from a
# seeded game. Each 640 x 350 frame is scaled to 1280 x 960 (4:3) as F12 does:
# every pixel two wide, every line repeated by nearest neighbour.
# Usage: packaging/make_screenshots.sh path/to/quadrel-headless
# Needs python3-pil.
set -euo pipefail
headless=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The files the game reads, as data/game_files.txt lists them.
grep -v '^#' "$here/../data/game_files.txt" | while read -r f; do
    [ -z "$f" ] || cp "$here/../data/$f" "$work"
done
cd "$work"
cat > keys <<'KEYS'
wait 22000
snap 1-title.png
x
wait 3000
type 0305ANNE      BEN
snap 2-setup.png
Enter
y
wait 9000
x
wait 4000
snap 3-question.png
KEYS
"$headless" --seed 7 --keys keys >/dev/null
/usr/bin/python3 - "$here/screenshots" <<'PY'
import sys
from PIL import Image
for name in ("1-title", "2-setup", "3-question"):
    frame = Image.open(name + ".png")
    frame.resize((1280, 960), Image.NEAREST).save("%s/%s.png" % (sys.argv[1], name), optimize=True)
PY
