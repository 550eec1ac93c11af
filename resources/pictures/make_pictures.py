#!/usr/bin/env python3
"""Draws the graphical program's pictures as picture sources (see resources/packer/picture_source.h).
Run it from this directory after changing a drawing; the .pic files it writes are kept in the tree."""

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGRAY = range(8)
DGRAY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)
CLEAR = None

# A 5 x 7 pixel font for the few letters the pictures need.
FONT = {
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    " ": ["00000"] * 7,
}


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.set(x, y, colour)

    def frame(self, left, top, right, bottom, colour):
        for x in range(left, right + 1):
            self.set(x, top, colour)
            self.set(x, bottom, colour)
        for y in range(top, bottom + 1):
            self.set(left, y, colour)
            self.set(right, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0:
                    self.set(x, y, colour)

    def text(self, left, top, text, scale, colour):
        x = left
        for ch in text:
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + col * scale, top + row * scale, x + (col + 1) * scale - 1,
                                  top + (row + 1) * scale - 1, colour)
            x += 6 * scale

    def write(self, path, comment):
        with open(path, "w") as out:
            out.write(f"# {comment}\n{self.width} {self.height}\n")
            for row in self.pixels:
                out.write("".join("." if p is None else "0123456789ABCDEF"[p] for p in row) + "\n")


def drive(selected):
    c = Canvas(32, 16, CLEAR)
    c.rect(1, 3, 30, 13, LGRAY)
    c.frame(0, 2, 31, 14, BLACK)
    c.rect(4, 6, 21, 8, DGRAY)          # the slot
    c.rect(25, 10, 28, 11, LGREEN if selected else DGRAY)  # the light
    for x in range(1, 31):
        c.set(x, 3, WHITE)
    return c


def arrow(pointing_right):
    c = Canvas(10, 20, CLEAR)
    for i in range(5):
        x = 2 + i if pointing_right else 7 - i
        for y in range(10 - (4 - i), 10 + (4 - i) + 1):
            c.set(x, y, BLACK)
    return c


def disk_platter(c, cx, cy, rx, ry):
    c.ellipse(cx, cy + 6, rx, ry, DGRAY)
    c.ellipse(cx, cy, rx, ry, LGRAY)
    c.ellipse(cx, cy, rx - 6, ry - 3, WHITE)
    c.ellipse(cx, cy, rx - 12, ry - 6, LGRAY)
    # Coloured sectors as the partition bar shows them.
    for i, colour in enumerate([LGREEN, LBLUE, LCYAN, DGRAY]):
        for y in range(cy - 3, cy + 4):
            for x in range(cx - rx + 14 + i * (rx // 2), cx - rx + 14 + (i + 1) * (rx // 2) - 2):
                if ((x - cx) / (rx - 12)) ** 2 + ((y - cy) / (ry - 6)) ** 2 <= 1.0:
                    c.set(x, y, colour)
    c.ellipse(cx, cy, 6, 3, BLACK)


def splash():
    c = Canvas(396, 298, BLUE)
    for y in range(298):
        for x in range(396):
            # Two blues dithered into a soft band across the middle.
            if abs(y - 120) < 70 and (x + y) % 2 == 0:
                c.set(x, y, LBLUE if abs(y - 120) < 40 else BLUE)
    disk_platter(c, 198, 118, 120, 40)
    c.text(198 - (7 * 6 * 6 - 6) // 2, 200, "SORVANE", 6, WHITE)
    c.rect(60, 260, 335, 263, LGREEN)
    c.rect(60, 266, 335, 269, LCYAN)
    return c


def about():
    c = Canvas(40, 40, CLEAR)
    disk_platter(c, 20, 18, 18, 12)
    return c


def icon():
    c = Canvas(32, 32, CLEAR)
    disk_platter(c, 16, 14, 15, 9)
    return c


if __name__ == "__main__":
    drive(True).write("drive_selected.pic", "drive button, selected disk")
    drive(False).write("drive_not_selected.pic", "drive button, another disk")
    arrow(False).write("arrow_left.pic", "left arrow button")
    arrow(True).write("arrow_right.pic", "right arrow button")
    splash().write("splash.pic", "splash window picture")
    about().write("about.pic", "About window picture")
    icon().write("icon.pic", "minimized window icon")
