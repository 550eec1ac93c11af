#!/usr/bin/env python3
"""Draws the pictures of KVDPM.DAT as picture sources (see resources/packer/picture_source.h), with the
canvas and font of the graphical program's pictures. Run it after changing a drawing; the .pic files it
writes are kept beside it and packed at build time."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "pictures"))
from make_pictures import (BLACK, BLUE, CLEAR, DGRAY, FONT, LBLUE, LCYAN, LGRAY, LGREEN, WHITE,  # noqa: E402
                           YELLOW, Canvas)

FONT.setdefault("D", ["11110", "10001", "10001", "10001", "10001", "10001", "11110"])


def disk(c, left, top, width, height, light):
    """A hard disk seen from the front: a gray case, a slot and a light."""
    c.rect(left, top, left + width - 1, top + height - 1, LGRAY)
    c.frame(left, top, left + width - 1, top + height - 1, BLACK)
    c.rect(left + 3, top + height // 2 - 1, left + width - 10, top + height // 2, DGRAY)
    c.rect(left + width - 7, top + height - 6, left + width - 4, top + height - 4, light)


def save(name, c):
    c.write(os.path.join(HERE, name + ".pic"), name + ", drawn by make_pictures.py")


def splash():
    """396 x 296 inside the splash window's frame, kept as four strips of 74 rows."""
    c = Canvas(396, 296, BLUE)
    for y in range(0, 296, 8):
        c.rect(0, y, 395, y, LBLUE)
    c.text(48, 40, "SORVANE", 8, WHITE)
    c.text(51, 43, "SORVANE", 8, WHITE)
    for i, x in enumerate(range(60, 340, 70)):
        disk(c, x, 150, 56, 30, LGREEN if i % 2 == 0 else DGRAY)
    c.text(110, 215, "DOS", 4, YELLOW)
    c.rect(40, 260, 355, 265, LCYAN)
    for n in range(4):
        strip = Canvas(396, 74, CLEAR)
        strip.pixels = c.pixels[n * 74:(n + 1) * 74]
        save("splash%d" % (n + 1), strip)


def about():
    c = Canvas(96, 64, BLUE)
    c.frame(0, 0, 95, 63, BLACK)
    disk(c, 16, 12, 64, 28, LGREEN)
    c.text(12, 46, "SORV", 2, WHITE)
    save("kvabout", c)


def drive(name, light):
    c = Canvas(32, 24, CLEAR)
    disk(c, 1, 2, 30, 20, light)
    save(name, c)


def arrow(name, right):
    c = Canvas(16, 16, CLEAR)
    for row in range(7):
        for col in range(row + 1):
            x = 4 + col if right else 11 - col
            c.set(x, 1 + row, BLACK)
            c.set(x, 14 - row, BLACK)
    save(name, c)


def icon():
    c = Canvas(32, 32, BLUE)
    c.frame(0, 0, 31, 31, WHITE)
    disk(c, 3, 9, 26, 14, LGREEN)
    save("min_ico", c)


if __name__ == "__main__":
    splash()
    about()
    drive("drive_active", LGREEN)
    drive("drive_inact", DGRAY)
    arrow("left_butn", False)
    arrow("right_butn", True)
    icon()
