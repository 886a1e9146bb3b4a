#!/usr/bin/env python3
"""Draws the controls editor's nine action icons (84 x 76 RGBA PNGs) into assets/ui/.

The pictures are the project's own: simple shapes rasterised at 4x and averaged down.
Run it again only to change them; the PNGs it writes are kept in the tree.
"""
import math
import os
import struct
import zlib

W, H, SS = 84, 76, 4


class Canvas:
    def __init__(self):
        self.w, self.h = W * SS, H * SS
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(self.w * self.h)]

    def paint(self, inside, colour):
        r, g, b, a = colour
        for y in range(self.h):
            for x in range(self.w):
                if inside((x + 0.5) / SS, (y + 0.5) / SS):
                    p = self.px[y * self.w + x]
                    # straight-alpha "over"
                    out_a = a + p[3] * (1 - a)
                    for i, c in enumerate((r, g, b)):
                        p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a if out_a else 0
                    p[3] = out_a

    def png(self):
        rows = []
        for y in range(H):
            row = bytearray([0])
            for x in range(W):
                acc = [0.0] * 4
                for sy in range(SS):
                    for sx in range(SS):
                        p = self.px[(y * SS + sy) * self.w + x * SS + sx]
                        acc[0] += p[0] * p[3]
                        acc[1] += p[1] * p[3]
                        acc[2] += p[2] * p[3]
                        acc[3] += p[3]
                a = acc[3] / (SS * SS)
                rgb = [acc[i] / acc[3] if acc[3] else 0 for i in range(3)]
                row += bytes(int(round(c * 255)) for c in rgb) + bytes([int(round(a * 255))])
            rows.append(bytes(row))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
                + chunk(b"IEND", b""))


def hexc(v, a=1.0):
    return ((v >> 16 & 255) / 255, (v >> 8 & 255) / 255, (v & 255) / 255, a)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1, a0=0.0, a1=360.0):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if not r0 <= d <= r1:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return a0 <= a <= a1 if a0 <= a1 else a >= a0 or a <= a1
    return inside


def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                c = not c
        return c
    return inside


def stroke(xa, ya, xb, yb, half):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (xa + t * dx), y - (ya + t * dy)) <= half
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def plate(c, face):
    c.paint(rounded_rect(2, 2, 82, 74, 14), hexc(0x040D2D, 0.85))
    c.paint(rounded_rect(4, 4, 80, 72, 12), hexc(face))


def arrow(direction):
    # An arrow pointing up around the centre, turned to its direction.
    shape = [(0, -24), (20, -2), (8, -2), (8, 22), (-8, 22), (-8, -2), (-20, -2)]
    turns = {"up": 0, "right": 1, "down": 2, "left": 3}[direction]
    for _ in range(turns):
        shape = [(-y, x) for x, y in shape]
    return polygon([(42 + x, 38 + y) for x, y in shape])


def letter(ch):
    half = 3.6
    if ch == "A":
        return union(stroke(42, 22, 31, 54, half), stroke(42, 22, 53, 54, half), stroke(35, 44, 49, 44, half))
    if ch == "B":
        return union(stroke(34, 22, 34, 54, half), stroke(34, 22, 43, 22, half), stroke(34, 37, 44, 37, half),
                     stroke(34, 54, 44, 54, half), ring(43, 29.5, 4, 11.1, 270, 90), ring(44, 45.5, 4.9, 12.1, 270, 90))
    return ring(43, 38, 12.4, 19.6, 40, 320)


def main():
    out = os.path.join(os.path.dirname(__file__), "..", "assets", "ui")
    icons = []
    for d in ("up", "down", "left", "right"):
        icons.append(lambda c, d=d: (plate(c, 0x1B2E66), c.paint(arrow(d), hexc(0x040D2D, 0.6)),
                                     c.paint(lambda x, y, d=d: arrow(d)(x, y - 2), hexc(0xFFE75B))))
    for ch, colour in (("A", 0xFC4656), ("B", 0x3981FF), ("C", 0x4DD769)):
        icons.append(lambda c, ch=ch, colour=colour: (
            plate(c, 0x1B2E66), c.paint(circle(42, 39, 30), hexc(0x040D2D, 0.6)), c.paint(circle(42, 37, 29), hexc(colour)),
            c.paint(ring(42, 37, 24, 29, 200, 340), hexc(0xFFFFFF, 0.35)), c.paint(letter(ch), hexc(0xFFFFFF))))
    icons.append(lambda c: (plate(c, 0x1B2E66), c.paint(rounded_rect(10, 22, 74, 54, 16), hexc(0xFF8C32)),
                            c.paint(rounded_rect(13, 25, 71, 51, 13), hexc(0xFFA51B)),
                            c.paint(polygon([(34, 28), (54, 38), (34, 48)]), hexc(0xFFFFFF))))
    icons.append(lambda c: (plate(c, 0x1B2E66), c.paint(circle(42, 39, 28), hexc(0x8A5A08)),
                            c.paint(circle(42, 37, 27), hexc(0xFFCD25)), c.paint(ring(42, 37, 19, 22), hexc(0xE0A010)),
                            c.paint(rounded_rect(38, 24, 46, 50, 3), hexc(0x8A5A08))))
    for i, draw in enumerate(icons):
        c = Canvas()
        draw(c)
        with open(os.path.join(out, "icon%d.png" % i), "wb") as f:
            f.write(c.png())


if __name__ == "__main__":
    main()
