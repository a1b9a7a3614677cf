#!/usr/bin/env python3
"""Draws the pictures and the sound of examples/demo.mks into examples/media/demo.

The pictures are pixel art in colours of the standard palette, written as RGBA PNG files
(alpha 0 is transparent), so the assembler maps every pixel to exactly the palette index it
was drawn with. Run it from anywhere; it rewrites the files in place and needs nothing but
the Python standard library. The files it writes are kept in the repository, so a build
never runs it.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo")

# ---- the standard palette ------------------------------------------------------------------

BASE = [(255, 0, 0), (255, 72, 72), (255, 116, 116), (255, 166, 158), (255, 220, 210),
        (255, 114, 0), (255, 198, 150), (255, 182, 0), (255, 192, 96), (255, 255, 0),
        (255, 255, 128), (255, 255, 192), (178, 255, 0), (0, 255, 0), (128, 255, 128),
        (192, 255, 192), (0, 255, 146), (138, 255, 222), (0, 255, 255), (0, 186, 255),
        (124, 222, 255), (0, 128, 255), (0, 0, 255), (72, 80, 255), (128, 144, 255),
        (154, 192, 255), (210, 238, 255), (114, 0, 255), (174, 0, 255), (198, 162, 255),
        (255, 0, 255), (255, 128, 255), (255, 0, 138), (255, 128, 192), (255, 186, 210)]


def palette():
    p = [(149, 34, 140)]
    for r, g, b in BASE:
        p.append((r, g, b))
        for m in (216, 176, 132, 88, 44):
            p.append((r * m // 256, g * m // 256, b * m // 256))
    for i in range(12):
        v = (2805 - 255 * i) // 11
        p.append((v, v, v))
    return p


PAL = palette()

# Palette indexes used below.
T = 0                                    # transparent
GRASS, GRASS_LIGHT, GRASS_DARK = 81, 80, 82
LEAVES, LEAVES_DARK, LEAVES_LIGHT = 82, 83, 81
BARK, BARK_DARK = 34, 35
GOLD, GOLD_RIM, GOLD_SHINE = 43, 45, 67
SKIN, HAIR, SHIRT, TROUSERS, SHOES, EYE = 37, 34, 1, 133, 222, 222
FEATHERS, FEATHERS_DARK, BEAK = 217, 219, 43
WING, WING_SPOT, BODY = 181, 55, 222

# ---- pictures --------------------------------------------------------------------------------


class Picture:
    """A grid of palette indexes, (0, 0) the top-left pixel."""

    def __init__(self, w, h, fill=T):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x1, y1, x2, y2, c):  # both corners included
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def mirrored(self):
        m = Picture(self.w, self.h)
        m.px = [row[::-1] for row in self.px]
        return m

    def write(self, name):
        raw = bytearray()
        for row in self.px:
            raw.append(0)  # filter: none
            for c in row:
                r, g, b = PAL[c]
                raw += bytes((r, g, b, 0 if c == T else 255))
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


def lcg(seed):
    while True:
        seed = (seed * 214013 + 2531011) % 2 ** 32
        yield seed >> 16


def grass():
    p = Picture(32, 32, GRASS)
    r = lcg(7)
    for _ in range(40):
        x, y = next(r) % 32, next(r) % 32
        p.set(x, y, GRASS_LIGHT if next(r) % 2 else GRASS_DARK)
        p.set(x, y - 1, GRASS_DARK)  # a blade: a dark pixel above each dot
    return p


def tree():
    p = grass()
    p.rect(14, 20, 17, 30, BARK)
    p.rect(17, 20, 17, 30, BARK_DARK)
    p.disc(16, 11, 11, LEAVES_DARK)
    p.disc(15, 10, 9, LEAVES)
    p.disc(12, 7, 3, LEAVES_LIGHT)
    return p


def coin():
    p = grass()
    p.disc(16, 16, 8, GOLD_RIM)
    p.disc(16, 16, 6, GOLD)
    p.rect(15, 12, 16, 20, GOLD_RIM)  # the coin's mark
    p.set(13, 12, GOLD_SHINE)
    p.set(12, 13, GOLD_SHINE)
    return p


# The walker: 3 phases (standing, left foot forward, right foot forward) in 4 directions
# (right, up, left, down), 32 x 32 pixels, standing on the bottom rows.
def walker(direction, phase):
    p = Picture(32, 32)
    side = direction in (0, 2)
    # legs and shoes
    if side:
        legs = {0: [(13, 15), (17, 19)], 1: [(10, 12), (19, 21)], 2: [(14, 17)]}[phase]
    else:
        legs = {0: [(12, 14), (17, 19)], 1: [(12, 14), (17, 19)], 2: [(12, 14), (17, 19)]}[phase]
    for i, (a, b) in enumerate(legs):
        lift = 0
        if not side and phase != 0 and (i == 0) == (phase == 1):
            lift = 2  # seen from the front or the back, the stepping leg is the shorter one
        p.rect(a, 23, b, 29 - lift, TROUSERS)
        p.rect(a, 30 - lift, b + (1 if side else 0), 31 - lift, SHOES)
    # body and arms
    p.rect(10, 14, 21, 23, SHIRT)
    if side:
        swing = {0: 0, 1: -2, 2: 2}[phase]
        p.rect(15 + swing, 15, 17 + swing, 21, SKIN)
    else:
        p.rect(7, 15, 9, 21, SHIRT)
        p.rect(22, 15, 24, 21, SHIRT)
        p.rect(7, 22, 9, 23, SKIN)
        p.rect(22, 22, 24, 23, SKIN)
    # head, hair and face
    p.rect(11, 4, 20, 13, SKIN)
    p.rect(11, 3, 20, 5, HAIR)
    if direction == 1:                      # seen from the back: all hair
        p.rect(11, 3, 20, 11, HAIR)
    elif direction == 3:                    # facing us: two eyes and a mouth
        p.rect(11, 3, 11, 8, HAIR)
        p.rect(20, 3, 20, 8, HAIR)
        p.set(13, 8, EYE)
        p.set(18, 8, EYE)
        p.rect(14, 11, 17, 11, SHIRT)
    else:                                   # profile facing right (mirrored for the left)
        p.rect(11, 3, 13, 10, HAIR)
        p.set(18, 8, EYE)
        p.set(21, 9, SKIN)                  # the nose
        p.rect(18, 11, 19, 11, SHIRT)
    if direction == 2:
        p = p.mirrored()
    return p


# The bird: 3 phases (gliding, wings up, wings down) in 2 directions (right, left), 32 x 16.
def bird(direction, phase):
    p = Picture(32, 16)
    p.rect(8, 7, 23, 10, FEATHERS)           # body
    p.rect(20, 5, 25, 9, FEATHERS)           # head
    p.set(23, 6, EYE)
    p.rect(26, 7, 28, 8, BEAK)
    p.rect(3, 6, 8, 8, FEATHERS_DARK)        # tail
    if phase == 0:
        p.rect(10, 5, 19, 6, FEATHERS_DARK)
    elif phase == 1:
        for i in range(6):
            p.rect(11 + i, 5 - i, 13 + i, 6 - i, FEATHERS_DARK)
    else:
        for i in range(5):
            p.rect(11 + i, 11 + i, 13 + i, 11 + i, FEATHERS_DARK)
    if direction == 1:
        p = p.mirrored()
    return p


# The butterfly: 2 phases (wings open, wings closed), one direction, 16 x 16.
def butterfly(phase):
    p = Picture(16, 16)
    if phase == 0:
        p.disc(4, 5, 3.5, WING)
        p.disc(11, 5, 3.5, WING)
        p.disc(5, 11, 2.5, WING)
        p.disc(10, 11, 2.5, WING)
        p.set(4, 5, WING_SPOT)
        p.set(11, 5, WING_SPOT)
    else:
        p.rect(5, 2, 6, 12, WING)
        p.rect(9, 2, 10, 12, WING)
    p.rect(7, 3, 8, 13, BODY)
    p.set(6, 1, BODY)
    p.set(9, 1, BODY)
    return p


# ---- the sound -------------------------------------------------------------------------------

def ding(name):
    rate, seconds = 22050, 0.25
    n = int(rate * seconds)
    data = bytearray()
    for i in range(n):
        t = i / rate
        tone = 988 if t < 0.06 else 1319   # two notes, the second one ringing out
        env = math.exp(-t * 14)
        v = 0.45 * env * math.sin(2 * math.pi * tone * t)
        data.append(max(0, min(255, int(round(128 + 127 * v)))))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    riff = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
            b"data" + struct.pack("<I", len(data)) + bytes(data))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(riff)) + riff)


def main():
    os.makedirs(OUT, exist_ok=True)
    grass().write("grass.png")
    tree().write("tree.png")
    coin().write("coin.png")
    for d in range(4):
        for ph in range(3):
            walker(d, ph).write(f"walker_{d}_{ph}.png")
    for d in range(2):
        for ph in range(3):
            bird(d, ph).write(f"bird_{d}_{ph}.png")
    for ph in range(2):
        butterfly(ph).write(f"butterfly_{ph}.png")
    ding("ding.wav")


if __name__ == "__main__":
    main()
