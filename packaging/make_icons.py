#!/usr/bin/env python3
"""Makes the menu icons, packaging/icons/<size>.png, from the title picture.

The icon is the big Q of QUADRELLE (with its shadow) cut from
data/pictures/00-quadrelle.png. The game shows each line of its screen 1.37
times as tall as a pixel is wide, so the Q is first enlarged by whole
numbers with nearest neighbour (8 across, 11 down) to that shape, set on a
black square, then reduced to each size. Needs python3-pil.
"""
import os

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = os.path.join(HERE, "..", "data", "pictures", "00-quadrelle.png")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
Q_BOX = (79, 55, 111, 88)  # the Q and its shadow, with a black edge


def main():
    title = Image.open(TITLE).convert("RGB")
    q = title.crop(Q_BOX)
    tall = q.resize((q.width * 8, q.height * 11), Image.NEAREST)
    side = max(tall.size) + 24
    square = Image.new("RGB", (side, side), (0, 0, 0))
    square.paste(tall, ((side - tall.width) // 2, (side - tall.height) // 2))
    out = os.path.join(HERE, "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        icon = square.resize((size, size), Image.LANCZOS)
        icon.save(os.path.join(out, "%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
