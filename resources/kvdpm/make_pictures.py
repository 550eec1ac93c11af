#!/usr/bin/env python3
"""Draws the pictures of KVDPM.DAT as picture sources (see resources/packer/picture_source.h).

Run it after changing a drawing; the .pic files it writes are kept beside it and packed at build time.
PC colours: 0 black, 1 blue, 2 green, 4 red, 7 light grey, 8 dark grey, 9 light blue, 10 light green,
11 light cyan, 14 yellow, 15 white; '.' is transparent.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# A 5 x 7 font for the few letters the splash needs.
FONT = {
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'O': ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    'R': ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    'V': ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    'A': ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    'N': ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    'E': ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    'D': ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    ' ': ["00000"] * 7,
}


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def box(c, left, top, width, height, colour):
    for y in range(top, top + height):
        for x in range(left, left + width):
            c[y][x] = colour


def frame(c, left, top, width, height, colour):
    for x in range(left, left + width):
        c[top][x] = c[top + height - 1][x] = colour
    for y in range(top, top + height):
        c[y][left] = c[y][left + width - 1] = colour


def text(c, left, top, words, scale, colour):
    for glyph in words:
        for row, bits in enumerate(FONT[glyph]):
            for col, bit in enumerate(bits):
                if bit == '1':
                    box(c, left + col * scale, top + row * scale, scale, scale, colour)
        left += 6 * scale


def disk(c, left, top, width, height, led):
    """A hard disk seen from the front: a grey case, a slot and a light."""
    box(c, left, top, width, height, 7)
    frame(c, left, top, width, height, 0)
    box(c, left + 3, top + height // 2 - 1, width - 12, 2, 8)
    box(c, left + width - 7, top + height - 6, 4, 3, led)


def save(name, c):
    height, width = len(c), len(c[0])
    lines = ["# " + name + ", drawn by make_pictures.py", "%d %d" % (width, height)]
    for row in c:
        lines.append("".join('.' if v is None else "%X" % v for v in row))
    with open(os.path.join(HERE, name + ".pic"), "w") as out:
        out.write("\n".join(lines) + "\n")


def splash():
    """396 x 296 inside the splash window's frame, kept as four strips of 74 rows."""
    c = canvas(396, 296, 1)
    for y in range(0, 296, 8):
        box(c, 0, y, 396, 1, 9)
    text(c, 48, 40, "SORVANE", 8, 15)
    text(c, 51, 43, "SORVANE", 8, 15)
    for i, x in enumerate(range(60, 340, 70)):
        disk(c, x, 150, 56, 30, 10 if i % 2 == 0 else 2)
    text(c, 110, 215, "DOS", 4, 14)
    box(c, 40, 260, 316, 6, 11)
    for n in range(4):
        save("splash%d" % (n + 1), c[n * 74:(n + 1) * 74])


def about():
    c = canvas(96, 64, None)
    box(c, 0, 0, 96, 64, 1)
    frame(c, 0, 0, 96, 64, 0)
    disk(c, 16, 12, 64, 28, 10)
    text(c, 12, 46, "SORV", 2, 15)
    save("kvabout", c)


def drive(name, led):
    c = canvas(32, 24, None)
    disk(c, 1, 2, 30, 20, led)
    save(name, c)


def arrow(name, right):
    c = canvas(16, 16, None)
    for row in range(7):
        for col in range(row + 1):
            x = 4 + col if right else 11 - col
            c[1 + row][x] = 0
            c[14 - row][x] = 0
    save(name, c)


def icon():
    c = canvas(32, 32, None)
    box(c, 0, 0, 32, 32, 1)
    frame(c, 0, 0, 32, 32, 15)
    disk(c, 3, 9, 26, 14, 10)
    save("min_ico", c)


if __name__ == "__main__":
    splash()
    about()
    drive("drive_active", 10)
    drive("drive_inact", 8)
    arrow("left_butn", False)
    arrow("right_butn", True)
    icon()
