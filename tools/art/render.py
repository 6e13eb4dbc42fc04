#!/usr/bin/env python3
"""Renders the game's board pictures into data/pictures/.

Each picture is an SVG scene made here: a flat background in EGA colours and
one subject, either a flat emoji of the MIT-licensed Fluent Emoji Flat set
(npm package @iconify-json/fluent-emoji-flat) or art drawn by hand in
tools/art/*.svg. The scene is rendered at 400 x 247 (the display shows each
pixel 1.37 times as tall as wide), scaled to 400 x 180 and packed by
quadrelle-db, which maps every pixel to the nearest of the game's EGA colours,
keeps the best eight and writes the indexed PNG that the build reads.

Authoring only; the build needs none of this. Needs python3, rsvg-convert,
ImageMagick's convert, npm (to fetch the emoji package once) and a built
quadrelle-db.

    tools/art/render.py [--tool PATH] [--only N,N,...]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DATA = os.path.join(ROOT, "data")
EMOJI_PACKAGE = "@iconify-json/fluent-emoji-flat"
EMOJI_VERSION = "1.2.6"

W, H = 400, 247  # drawing size; the picture is 400 x 180

# EGA colours of the game palette.
EGA = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AAAA00",
       "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF",
       "#FFFF55", "#FFFFFF"]

# Backgrounds: a list of (top fraction, colour number) bands from the top.
SCENES = {
    "meadow": [(0.0, 11), (0.72, 10)],   # sky over grass
    "savanna": [(0.0, 11), (0.70, 6)],   # sky over dry grass
    "sea": [(0.0, 11), (0.62, 9)],       # sky over sea
    "deep": [(0.0, 1)],                  # under water
    "ice": [(0.0, 11), (0.70, 15)],      # sky over snow
    "night": [(0.0, 1)],
    "dusk": [(0.0, 9), (0.75, 2)],
    "sky": [(0.0, 11)],
    "table": [(0.0, 14), (0.70, 4)],     # wall over a red table
    "cloth": [(0.0, 11), (0.70, 9)],
    "white": [(0.0, 15)],
    "grey": [(0.0, 7)],
    "lightgreen": [(0.0, 10)],
    "yellow": [(0.0, 14)],
    "lightblue": [(0.0, 9)],
    "magenta": [(0.0, 13)],
    "stage": [(0.0, 5), (0.78, 4)],
    "black": [(0.0, 0)],
}

# number, answer, category, answer type, subject, scene, options.
# A subject "emoji:NAME" is an icon of the emoji set; "svg:FILE" a drawing in
# tools/art. Options: margin (pixels kept free around the subject), flip,
# colours (emoji colour to EGA colour number).
PICTURES = [
    (1, "statue of liberty", "GEOGRAPHY", "PLACE", "emoji:statue-of-liberty", "sky", {}),
    (2, "mount fuji", "GEOGRAPHY", "PLACE", "emoji:mount-fuji", "sky", {"margin": 0}),
    (3, "pyramids", "HISTORY", "PLACE", "svg:pyramids.svg", None, {}),
    (4, "castle", "HISTORY", "PLACE", "emoji:castle", "meadow", {}),
    (5, "volcano", "GEOGRAPHY", "TERM", "emoji:volcano", "sky", {"margin": 0}),
    (6, "elephant", "NATURE", "ANIMAL", "emoji:elephant", "savanna", {}),
    (7, "giraffe", "NATURE", "ANIMAL", "emoji:giraffe", "savanna", {}),
    (8, "penguin", "NATURE", "ANIMAL", "emoji:penguin", "ice", {}),
    (9, "octopus", "NATURE", "ANIMAL", "emoji:octopus", "deep", {}),
    (10, "kangaroo", "NATURE", "ANIMAL", "emoji:kangaroo", "meadow",
     {"colours": {"#b97028": 6, "#f3ad61": 14}}),
    (11, "flamingo", "NATURE", "ANIMAL", "emoji:flamingo", "sea", {}),
    (12, "peacock", "NATURE", "ANIMAL", "emoji:peacock", "meadow", {}),
    (13, "turtle", "NATURE", "ANIMAL", "emoji:turtle", "sea",
     {"margin": 24, "colours": {"#00d26a": 10, "#008463": 2, "#c3ef3c": 14}}),
    (14, "butterfly", "NATURE", "ANIMAL", "emoji:butterfly", "lightgreen", {}),
    (15, "lion", "NATURE", "ANIMAL", "emoji:lion", "savanna",
     {"colours": {"#6d4534": 4, "#d3883e": 12, "#ffb02e": 14, "#f3c07b": 14, "#ffdea7": 15}}),
    (16, "guitar", "MUSIC", "OBJECT", "emoji:guitar", "lightblue", {}),
    (17, "violin", "MUSIC", "OBJECT", "emoji:violin", "lightblue",
     {"colours": {"#8c5543": 4, "#f3c07b": 14, "#e1ada0": 7, "#ffec56": 14}}),
    (18, "trumpet", "MUSIC", "OBJECT", "emoji:trumpet", "lightblue", {}),
    (19, "saxophone", "MUSIC", "OBJECT", "emoji:saxophone", "magenta", {}),
    (20, "drum", "MUSIC", "OBJECT", "emoji:drum", "stage", {}),
    (21, "accordion", "MUSIC", "OBJECT", "emoji:accordion", "yellow", {}),
    (22, "pineapple", "CUISINE", "TERM", "emoji:pineapple", "lightblue", {}),
    (23, "watermelon", "CUISINE", "TERM", "emoji:watermelon", "yellow", {}),
    (24, "pizza", "CUISINE", "TERM", "emoji:pizza", "lightblue",
     {"colours": {"#f3ad61": 6, "#fcd53f": 14, "#f8312f": 4}}),
    (25, "hamburger", "CUISINE", "TERM", "emoji:hamburger", "lightblue", {}),
    (26, "croissant", "CUISINE", "TERM", "emoji:croissant", "lightblue",
     {"colours": {"#e19747": 6, "#f3ad61": 14, "#feefc2": 15}}),
    (27, "pretzel", "CUISINE", "TERM", "emoji:pretzel", "lightblue",
     {"colours": {"#d3883e": 6, "#ffb02e": 14, "#ffdea7": 15}}),
    (28, "telescope", "SCIENCE", "OBJECT", "emoji:telescope", "night", {}),
    (29, "rocket", "SCIENCE", "OBJECT", "emoji:rocket", "night", {}),
    (30, "light bulb", "SCIENCE", "OBJECT", "emoji:light-bulb", "black", {"rays": 14, "margin": 30}),
    (31, "bicycle", "SPORTS", "OBJECT", "emoji:bicycle", "sky", {}),
    (32, "trophy", "SPORTS", "OBJECT", "emoji:trophy", "lightblue", {}),
    (33, "sailboat", "LEISURE", "OBJECT", "emoji:sailboat", "sea", {}),
    (34, "kite", "LEISURE", "OBJECT", "emoji:kite", "sky", {}),
    (35, "television", "TELEVISION", "OBJECT", "emoji:television", "yellow", {}),
    (36, "clapperboard", "CINEMA", "OBJECT", "emoji:clapper-board", "magenta", {}),
    (37, "palette", "ART", "OBJECT", "emoji:artist-palette", "grey",
     {"colours": {"#fbb8ab": 14, "#00d26a": 10, "#3f5fff": 9, "#8d65c5": 5, "#f70a8d": 12}}),
    (38, "dragon", "MYTHOLOGY", "ANIMAL", "emoji:dragon", "sky", {}),
    (39, "unicorn", "MYTHOLOGY", "ANIMAL", "emoji:unicorn", "meadow", {}),
]

TITLE = (0, "quadrelle", "LEISURE", "TITLE", "svg:title.svg")


def emoji_set(cache):
    """The icon set's JSON, fetched once with npm into the cache folder."""
    path = os.path.join(cache, "package", "icons.json")
    if not os.path.exists(path):
        subprocess.run(["npm", "pack", "--silent", f"{EMOJI_PACKAGE}@{EMOJI_VERSION}"],
                       cwd=cache, check=True, stdout=subprocess.DEVNULL)
        tgz = [f for f in os.listdir(cache) if f.endswith(".tgz")][0]
        subprocess.run(["tar", "xzf", tgz], cwd=cache, check=True)
    with open(path) as f:
        return json.load(f)


def emoji_svg(icons, name, size=32):
    icon = icons["icons"][name]
    w = icon.get("width", icons.get("width", 16))
    h = icon.get("height", icons.get("height", 16))
    return w, h, icon["body"]


def trim_box(svg_text, vw, vh, tmp):
    """The bounding box of the drawn part of an SVG, in its own units."""
    src = os.path.join(tmp, "trim.svg")
    png = os.path.join(tmp, "trim.png")
    scale = 16
    with open(src, "w") as f:
        f.write(svg_text)
    subprocess.run(["rsvg-convert", "-w", str(vw * scale), "-h", str(vh * scale), "-o", png,
                    src], check=True)
    out = subprocess.run(["convert", png, "-alpha", "extract", "-threshold", "50%",
                          "-format", "%@", "info:"], check=True, capture_output=True,
                         text=True).stdout
    m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
    bw, bh, bx, by = (int(v) / scale for v in m.groups())
    return bx, by, bw, bh


def background(scene):
    parts = []
    bands = SCENES[scene]
    for i, (top, colour) in enumerate(bands):
        y0 = round(top * H)
        y1 = round(bands[i + 1][0] * H) if i + 1 < len(bands) else H
        parts.append(f'<rect x="0" y="{y0}" width="{W}" height="{y1 - y0}" fill="{EGA[colour]}"/>')
    return "\n".join(parts)


def scene_svg(icons, subject, scene, opts, tmp):
    if subject.startswith("svg:"):
        with open(os.path.join(HERE, subject[4:])) as f:
            return f.read()
    name = subject[6:]
    vw, vh, body = emoji_svg(icons, name)
    # Colours the nearest-colour mapping gets wrong (EGA has no brown or
    # orange) are set to chosen EGA colours first.
    for src, colour in opts.get("colours", {}).items():
        body = re.sub(re.escape(src), EGA[colour], body, flags=re.IGNORECASE)
    alone = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{vw}" height="{vh}" '
             f'viewBox="0 0 {vw} {vh}">{body}</svg>')
    bx, by, bw, bh = trim_box(alone, vw, vh, tmp)
    margin = opts.get("margin", 6)
    s = min((W - 2 * margin) / bw, (H - 2 * margin) / bh)
    dw, dh = bw * s, bh * s
    x, y = (W - dw) / 2, (H - dh) / 2
    extra = ""
    if opts.get("rays"):
        # Rays of light round the subject, drawn behind it.
        import math
        cx, cy, colour = W / 2, y + dh * 0.38, EGA[opts["rays"]]
        for k in range(12):
            a = k * math.pi / 6 + math.pi / 12
            r0, r1 = dh * 0.46, dh * 0.62
            extra += (f'<line x1="{cx + r0 * math.cos(a) * 1.0:.1f}" y1="{cy + r0 * math.sin(a):.1f}" '
                      f'x2="{cx + r1 * 1.6 * math.cos(a):.1f}" y2="{cy + r1 * math.sin(a):.1f}" '
                      f'stroke="{colour}" stroke-width="8" stroke-linecap="round"/>')
    flip = ' transform="translate({0},0) scale(-1,1)"'.format(W) if opts.get("flip") else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" '
            f'viewBox="0 0 {W} {H}">\n{background(scene)}\n{extra}<g{flip}>'
            f'<svg x="{x:.2f}" y="{y:.2f}" width="{dw:.2f}" height="{dh:.2f}" '
            f'viewBox="{bx} {by} {bw} {bh}">{body}</svg></g>\n</svg>\n')


def file_name(n, answer):
    return "pictures/%02d-%s.png" % (n, re.sub(r"[^a-z0-9]+", "-", answer.lower()).strip("-"))


def pack(tool, png_in, n, answer, log):
    out_png = os.path.join(DATA, file_name(n, answer))
    rec = png_in + ".rec"
    r = subprocess.run([tool, "picture", "--reduce", png_in, rec, "--png", out_png],
                       capture_output=True, text=True)
    log.write(r.stdout + r.stderr)
    if r.returncode != 0:
        sys.exit(f"picture {n}: {r.stderr.strip()}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(ROOT, "build", "tools", "quadrelle-db",
                                                   "quadrelle-db"))
    ap.add_argument("--only", default="")
    ap.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "quadrelle-art"))
    args = ap.parse_args()
    only = {int(v) for v in args.only.split(",") if v}
    os.makedirs(args.cache, exist_ok=True)
    os.makedirs(os.path.join(DATA, "pictures"), exist_ok=True)
    icons = emoji_set(args.cache)
    with tempfile.TemporaryDirectory() as tmp:
        # The title picture is drawn pixel for pixel at 400 x 180.
        n, answer = TITLE[0], TITLE[1]
        if not only or n in only:
            png = os.path.join(tmp, "00.png")
            subprocess.run(["rsvg-convert", "-w", "400", "-h", "180", "-o", png,
                            os.path.join(HERE, TITLE[4][4:])], check=True)
            pack(args.tool, png, n, answer, sys.stdout)
        for n, answer, _cat, _type, subject, scene, opts in PICTURES:
            if only and n not in only:
                continue
            svg = os.path.join(tmp, "%02d.svg" % n)
            with open(svg, "w") as f:
                f.write(scene_svg(icons, subject, scene, opts, tmp))
            tall = os.path.join(tmp, "%02d-tall.png" % n)
            png = os.path.join(tmp, "%02d.png" % n)
            subprocess.run(["rsvg-convert", "-w", str(W), "-h", str(H), "-b", "black", "-o",
                            tall, svg], check=True)
            subprocess.run(["convert", tall, "-filter", "Triangle", "-resize", "400x180!",
                            "-alpha", "off", "PNG24:" + png], check=True)
            pack(args.tool, png, n, answer, sys.stdout)
    # The picture list the build reads.
    lines = ["# Pictures for picture.ndx and picture.db, in file order: entry 0 is the",
             "# title picture, 1-39 the board pictures. One a line:",
             "# PNG-file  CATEGORY  TYPE  answer. See README.md in this folder.",
             "# Made by tools/art/render.py; sources and licences in CREDITS."]
    for n, answer, cat, typ, *_ in [TITLE] + PICTURES:
        lines.append("%-36s%-11s%-10s%s" % (file_name(n, answer), cat, typ, answer))
    with open(os.path.join(DATA, "pictures.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
