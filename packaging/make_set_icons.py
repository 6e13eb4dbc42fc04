#!/usr/bin/env python3
"""Makes the icons of the set file's type, packaging/icons/set-<size>.png.

A sheet of paper with a folded corner, and on it the game's own icon (the
big Q, packaging/icons/256.png, made by make_icons.py): a file that plays in
Quadrelle. The sheet is drawn eight times larger and reduced, so its edges
are smooth at every size. Needs python3-pil.
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SHEET = (244, 244, 244, 255)
EDGE = (85, 85, 85, 255)
FOLD = (170, 170, 170, 255)

try:
    LANCZOS = Image.Resampling.LANCZOS
except AttributeError:  # Pillow before 9.1
    LANCZOS = Image.LANCZOS


def sheet(size):
    big = size * 8
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    x0, x1 = round(big * 0.14), round(big * 0.86)
    y0, y1 = round(big * 0.04), round(big * 0.96)
    fold = round(big * 0.22)
    line = max(8, big // 32)
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    d.polygon(outline, fill=SHEET)
    d.line(outline + [outline[0]], fill=EDGE, width=line, joint="curve")
    d.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=FOLD)
    d.line([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], fill=EDGE, width=line)
    return img.resize((size, size), LANCZOS)


def main():
    q = Image.open(os.path.join(HERE, "icons", "256.png")).convert("RGBA")
    for size in SIZES:
        icon = sheet(size)
        inner = max(8, round(size * 0.64))
        mark = q.resize((inner, inner), LANCZOS)
        icon.alpha_composite(mark, ((size - inner) // 2, size - inner - max(1, round(size * 0.08))))
        icon.save(os.path.join(HERE, "icons", "set-%d.png" % size), optimize=True)


if __name__ == "__main__":
    main()
