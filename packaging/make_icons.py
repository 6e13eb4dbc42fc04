#!/usr/bin/env python3
"""Makes the menu icons, packaging/icons/<size>.png, from the title picture.

The icon is the big Q of QUADRELLE (with its shadow) cut from
data/pictures/00-quadrelle.png, on a transparent background: the title's
black around the Q and inside its ring shows the desktop through. The game
shows each line of its screen 1.37 times as tall as a pixel is wide, so the Q
is first enlarged by whole numbers with nearest neighbour (8 across, 11 down)
to that shape, centred in a square with a small margin, then reduced to each
size (with premultiplied alpha, so no dark fringe). Needs python3-pil.
"""
import os

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = os.path.join(HERE, "..", "data", "pictures", "00-quadrelle.png")
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
Q_BOX = (79, 55, 111, 88)  # the Q and its shadow, with a black edge
BLACK = (0, 0, 0)

try:
    LANCZOS = Image.Resampling.LANCZOS
    NEAREST = Image.Resampling.NEAREST
except AttributeError:  # Pillow before 9.1
    LANCZOS = Image.LANCZOS
    NEAREST = Image.NEAREST


def main():
    q = Image.open(TITLE).convert("RGB").crop(Q_BOX)
    clear = Image.new("RGBA", q.size, (0, 0, 0, 0))
    for y in range(q.height):
        for x in range(q.width):
            colour = q.getpixel((x, y))
            if colour != BLACK:
                clear.putpixel((x, y), colour + (255,))
    clear = clear.crop(clear.getbbox())
    tall = clear.resize((clear.width * 8, clear.height * 11), NEAREST)
    side = max(tall.size) * 17 // 16
    square = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    square.paste(tall, ((side - tall.width) // 2, (side - tall.height) // 2))
    square = square.convert("RGBa")
    out = os.path.join(HERE, "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        icon = square.resize((size, size), LANCZOS).convert("RGBA")
        icon.save(os.path.join(out, "%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
