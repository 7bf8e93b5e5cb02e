#!/usr/bin/env python3
"""Draws the program's icon (the page and quill of share/quillery.svg) as
pictures of whole pixels for the resource script, one per size.

Usage: iconpic.py SIZE... > res/quillery.icon

Each shape is drawn over the ones before it where it covers enough of a
pixel; thin strokes count for more at small sizes, so the lines of the page
still show at 16 pixels.
"""
import sys

COLOURS = [(".", None), ("p", "fdfdf6"), ("o", "44505c"), ("l", "8a96a3"), ("q", "2f6fb0"), ("d", "1d4a78")]


def bezier(p0, p1, p2, p3, steps=24):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        a, b, c, d = (1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t * t, t ** 3
        pts.append((a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]))
    return pts


QUILL = bezier((56, 8), (44, 14), (36, 28), (31, 46)) + [(34, 47)] + bezier((34, 47), (40, 32), (48, 20), (56, 8))


def inside_polygon(x, y, poly):
    hit = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[i - 1]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


def near_segment(x, y, a, b, half):
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    if dx == 0 and dy == 0:
        return (x - x1) ** 2 + (y - y1) ** 2 <= half * half
    t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
    px, py = x1 + t * dx, y1 + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half * half


def in_round_rect(x, y, l, t, r, b, rad):
    if not (l <= x <= r and t <= y <= b):
        return False
    cx = min(max(x, l + rad), r - rad)
    cy = min(max(y, t + rad), b - rad)
    return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad


def picture(size):
    unit = 64 / size  # icon units per pixel
    half = max(1.0, unit * 0.55)  # half a stroke: at least about a pixel wide
    shapes = [
        ("o", lambda x, y: in_round_rect(x, y, 12 - half, 6 - half, 52 + half, 58 + half, 3 + half)),
        ("p", lambda x, y: in_round_rect(x, y, 12 + half, 6 + half, 52 - half, 58 - half, 2)),
    ]
    for (x1, y, x2) in [(18, 16, 44), (18, 23, 40), (18, 30, 44), (18, 37, 32)]:
        shapes.append(("l", lambda x, yy, a=(x1, y), b=(x2, y): near_segment(x, yy, a, b, half)))
    shapes.append(("d", lambda x, y: any(near_segment(x, y, QUILL[i], QUILL[i + 1], half * 0.8)
                                         for i in range(len(QUILL) - 1))))
    shapes.append(("q", lambda x, y: inside_polygon(x, y, QUILL) and not any(
        near_segment(x, y, QUILL[i], QUILL[i + 1], half * 0.5) for i in range(len(QUILL) - 1))))
    shapes.append(("d", lambda x, y: near_segment(x, y, (31, 46), (29, 52), half)))
    n = 4  # samples per pixel side
    rows = []
    for py in range(size):
        row = ""
        for px in range(size):
            ch = "."
            for name, test in shapes:
                hits = sum(test((px + (i + 0.5) / n) * unit, (py + (j + 0.5) / n) * unit)
                           for i in range(n) for j in range(n))
                if hits >= n * n * 0.4:
                    ch = name
            row += ch
        rows.append(row)
    return rows


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [16, 32, 64]
    print("// The program's icon, drawn by tools/iconpic.py from share/quillery.svg.")
    for key, value in COLOURS:
        print(f"colour {key} {value or 'none'}")
    for size in sizes:
        print(f"image {size}")
        for row in picture(size):
            print(row)


if __name__ == "__main__":
    main()
