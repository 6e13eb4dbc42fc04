#!/usr/bin/env python3
"""Writes tools/art/title.svg, the title picture (picture 0), at 400 x 180.

The title screen uncovers the picture in groups of squares (square n is the
40 x 18 cell at column (n-1) % 10, row (n-1) // 10):
  name    33-38, 43-48          QUADRELLE in colour 12 (light red, animated)
  prompt  54-57                 a PRESS ANY KEY sign, its letters in colour 12
  group 1 12,13,14,22,32,42     a stage curtain (the presenter line)
  group 3 51,61,71,81,91,72-74  books and a magnifying glass (research)
  group 4 66,76,67,68           a paint palette and a brush (art)
  group 5 18,19,20,10,30-70     a chip and circuit traces (program design)
  group 6 93-98                 a row of musical notes (the closing credit)
Everything is drawn with crisp edges in eight EGA colours on black.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

BLACK, RED, GREY, LGREEN, LCYAN, LRED, YELLOW, WHITE = (
    "#000000", "#AA0000", "#AAAAAA", "#55FF55", "#55FFFF", "#FF5555", "#FFFF55", "#FFFFFF")

FONT = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
}

out = []


def rect(x, y, w, h, fill):
    out.append(f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}"/>')


def text(s, x, y, sx, sy, gap, space, fill):
    """Block letters of the 5 x 7 font, each pixel sx by sy."""
    for ch in s:
        if ch == " ":
            x += space
            continue
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == "#":
                    rect(x + c * sx, y + r * sy, sx, sy, fill)
        x += 5 * sx + gap


def star(cx, cy, rx, ry, fill):
    import math
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        f = 1.0 if i % 2 == 0 else 0.42
        pts.append(f"{cx + rx * f * math.cos(a):.1f},{cy + ry * f * math.sin(a):.1f}")
    out.append(f'<polygon points="{" ".join(pts)}" fill="{fill}"/>')


rect(0, 0, 400, 180, BLACK)

# The name across squares 33-38 and 43-48 (x 80-319, y 54-89): 20 x 28
# letters with a dark red shadow.
text("QUADRELLE", 88, 59, 4, 4, 6, 0, RED)
text("QUADRELLE", 86, 57, 4, 4, 6, 0, LRED)

# The sign across squares 54-57 (x 120-279, y 90-107).
rect(120, 90, 160, 18, YELLOW)
rect(122, 91, 156, 16, BLACK)
text("PRESS ANY KEY", 130, 92, 2, 2, 2, 8, LRED)

# Group 1: a stage curtain; the valance across 12-14 (x 40-159, y 18-35),
# the drape down 22, 32, 42 (x 40-79, y 36-89).
rect(40, 18, 120, 14, RED)
for x in range(40, 160, 10):
    rect(x + 4, 18, 2, 14, YELLOW if x % 20 == 0 else RED)
for x in range(40, 160, 8):
    rect(x, 32, 4, 3, YELLOW)
rect(44, 36, 30, 54, RED)
for x in (50, 58, 66):
    rect(x, 36, 2, 54, BLACK)
rect(74, 36, 3, 54, YELLOW)
star(100, 27, 6, 5, YELLOW)
star(120, 27, 6, 5, WHITE)
star(140, 27, 6, 5, YELLOW)

# Group 3: a pile of books down 51-91 (x 0-39, y 90-179), a magnifying
# glass across 72-74 (x 40-159, y 126-143).
colours = [RED, LGREEN, LCYAN, YELLOW, WHITE, RED, LCYAN, LGREEN, YELLOW, WHITE]
y = 92
for i, c in enumerate(colours * 2):
    if y > 176:
        break
    w = 30 if i % 3 else 34
    x = 3 + (i * 7) % 5
    rect(x, y, w, 7, c)
    rect(x + 3, y + 3, w - 6, 1, BLACK)
    y += 9
rect(46, 133, 60, 5, GREY)
rect(46, 132, 14, 7, RED)
out.append('<ellipse cx="128" cy="135" rx="22" ry="8" fill="none" stroke="#AAAAAA" '
           'stroke-width="4"/>')
out.append('<ellipse cx="128" cy="135" rx="18" ry="5" fill="#55FFFF"/>')
rect(118, 132, 8, 2, WHITE)

# Group 4: a palette in 66 and 76 (x 200-239, y 108-143), a brush across
# 67-68 (x 240-319, y 108-125).
out.append('<ellipse cx="220" cy="126" rx="18" ry="16" fill="#FFFF55"/>')
out.append('<ellipse cx="228" cy="134" rx="4" ry="3" fill="#000000"/>')
for cx, cy, c in ((210, 118, RED), (222, 114, LGREEN), (232, 120, LCYAN), (210, 131, WHITE)):
    out.append(f'<ellipse cx="{cx}" cy="{cy}" rx="4" ry="3" fill="{c}"/>')
rect(246, 115, 46, 4, RED)
rect(292, 114, 8, 6, GREY)
out.append('<polygon points="300,113 314,116 314,118 300,121" fill="#55FF55"/>')

# Group 5: a chip in 20 (x 360-399, y 18-35) with traces along 18, 19
# (x 280-359) and up 10 (y 0-17) and down 30-70 (y 36-125).
rect(368, 20, 24, 14, GREY)
rect(371, 22, 18, 10, BLACK)
for x in range(370, 392, 4):
    rect(x, 18, 2, 2, WHITE)
    rect(x, 34, 2, 2, WHITE)
rect(284, 26, 84, 2, LGREEN)
for x in (290, 310, 330, 350):
    rect(x - 2, 24, 6, 6, LGREEN)
    rect(x, 26, 2, 2, BLACK)
rect(379, 2, 2, 18, LGREEN)
rect(377, 2, 6, 5, LGREEN)
rect(379, 36, 2, 84, LGREEN)
rect(371, 36, 2, 40, LCYAN)
rect(387, 36, 2, 60, LCYAN)
for y in (50, 70, 90, 110):
    rect(377, y - 2, 6, 6, LGREEN)
    rect(379, y, 2, 2, BLACK)
rect(369, 74, 6, 6, LCYAN)
rect(385, 94, 6, 6, LCYAN)

# Group 6: musical notes along 93-98 (x 80-319, y 162-179).
for i, x in enumerate(range(92, 312, 28)):
    c = [YELLOW, WHITE, LCYAN, LGREEN][i % 4]
    head = 173 if i % 2 else 170
    out.append(f'<ellipse cx="{x}" cy="{head}" rx="5" ry="3" fill="{c}"/>')
    rect(x + 3, head - 12, 2, 12, c)
    rect(x + 3, head - 12, 6, 2, c)

svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="180" '
       'viewBox="0 0 400 180" shape-rendering="crispEdges">\n' + "\n".join(out) + "\n</svg>\n")
with open(os.path.join(HERE, "title.svg"), "w") as f:
    f.write(svg)
