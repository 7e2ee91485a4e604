#!/usr/bin/env python3
"""Derive the greyed (disabled-state) icons from the coloured ones.

For every NAME.svg listed below, writes NAME_disabled.svg next to it: the
same shapes, with every colour in a fill/stroke attribute replaced by a grey
of similar luminance, lightened towards white so the picture looks inactive.

Usage:  python3 make_disabled.py [NAME ...]   (default: the list below)
Run it from anywhere; paths are relative to this script's folder.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Pictures that get a disabled twin (toolbar pictures, plus the about/exit
# and dialog-button pictures, which may also be shown disabled).
ICONS = [
    "open", "merge", "search", "sort", "dupe", "clear", "export", "edit",
    "configure", "about", "exit", "ok", "cancel", "stop",
]

# How far each grey is pushed towards white (0 = plain greyscale, 1 = white).
LIGHTEN = 0.45

NAMED = {
    "black": (0, 0, 0), "white": (255, 255, 255), "navy": (0, 0, 128),
    "blue": (0, 0, 255), "teal": (0, 128, 128), "green": (0, 128, 0),
    "olive": (128, 128, 0), "maroon": (128, 0, 0), "red": (255, 0, 0),
    "yellow": (255, 255, 0), "gray": (128, 128, 128), "grey": (128, 128, 128),
    "silver": (192, 192, 192), "lime": (0, 255, 0), "aqua": (0, 255, 255),
    "cyan": (0, 255, 255), "fuchsia": (255, 0, 255), "magenta": (255, 0, 255),
    "purple": (128, 0, 128),
}

ATTR = re.compile(r'\b(fill|stroke|stop-color|color)="([^"]*)"')


def parse(value):
    v = value.strip().lower()
    if v in NAMED:
        return NAMED[v]
    m = re.fullmatch(r"#([0-9a-f]{3}|[0-9a-f]{6})", v)
    if not m:
        return None  # "none", "currentColor", url(...) etc. are left alone
    h = m.group(1)
    if len(h) == 3:
        h = "".join(c * 2 for c in h)
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def to_grey(rgb):
    r, g, b = rgb
    lum = 0.299 * r + 0.587 * g + 0.114 * b
    v = round(lum + (255 - lum) * LIGHTEN)
    return "#%02X%02X%02X" % (v, v, v)


def grey_svg(text):
    def repl(m):
        rgb = parse(m.group(2))
        if rgb is None:
            return m.group(0)
        return '%s="%s"' % (m.group(1), to_grey(rgb))
    return ATTR.sub(repl, text)


def main(names):
    for name in names:
        src = os.path.join(HERE, name + ".svg")
        dst = os.path.join(HERE, name + "_disabled.svg")
        with open(src, encoding="utf-8") as f:
            text = f.read()
        with open(dst, "w", encoding="utf-8", newline="\n") as f:
            f.write(grey_svg(text))
        print("wrote", os.path.relpath(dst, HERE))


if __name__ == "__main__":
    main(sys.argv[1:] or ICONS)
