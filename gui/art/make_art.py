#!/usr/bin/env python3
"""Draws the dialog program's pictures: two 500 x 40 banners with 256-colour palettes (a rich
one for displays of more than 8 bits per pixel, one of plain system colours for 256-colour
displays) and the program icon (32 x 32 and 16 x 16, 256 colours).

    make_art.py <output folder>   writes banner.bmp, banner_few_colours.bmp and zepgui.ico
"""
import math
import os
import struct
import sys

# Capital letters, 5 x 7, one string per row ("#" is ink).
FONT = {
    "A": [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    "C": [" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "],
    "D": ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    "E": ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    "L": ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    "N": ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "P": ["#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "],
    "R": ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    "S": [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    "T": ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "],
    "U": ["#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "V": ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    "Z": ["#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"],
    " ": ["     "] * 7,
}


class Canvas:
    """Pixels as palette indexes; the palette is a list of (r, g, b)."""

    def __init__(self, width, height, palette, background=0):
        self.width, self.height, self.palette = width, height, palette
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, index):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = index

    def text(self, x, y, words, scale, index, shadow=None):
        for char in words:
            glyph = FONT[char]
            for row, line in enumerate(glyph):
                for col, ink in enumerate(line):
                    if ink != "#":
                        continue
                    for dy in range(scale):
                        for dx in range(scale):
                            px, py = x + col * scale + dx, y + row * scale + dy
                            if shadow is not None:
                                self.put(px + 1, py + 1, shadow)
                            self.put(px, py, index)
            x += 6 * scale

    def scope(self, cx, cy, radius, ring, glass, cross):
        """A lens with cross hairs and a handle: the program's sign."""
        for y in range(self.height):
            for x in range(self.width):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= radius - 2:
                    self.put(x, y, glass)
                elif d <= radius:
                    self.put(x, y, ring)
        for t in range(-radius + 3, radius - 2):
            self.put(cx + t, cy, cross)
            self.put(cx, cy + t, cross)
        for t in range(radius // 2 + 1):
            for w in range(-1, 2):
                self.put(int(cx + radius * 0.7) + t + w, int(cy + radius * 0.7) + t, ring)


def padded_palette(colours):
    return (colours + [(0, 0, 0)] * 256)[:256]


def dib_header(width, height, bits):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835, 256, 0)


def palette_bytes(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)


def rows_bottom_up(canvas):
    data = b""
    for row in reversed(canvas.pixels):
        line = bytes(row)
        data += line + b"\0" * (-len(line) % 4)
    return data


def bmp(canvas):
    info = dib_header(canvas.width, canvas.height, 8) + palette_bytes(canvas.palette)
    pixels = rows_bottom_up(canvas)
    offset = 14 + len(info)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + pixels


def ico(canvases, transparent):
    images = []
    for canvas in canvases:
        mask = b""
        for row in reversed(canvas.pixels):
            bits = 0
            for x, index in enumerate(row):
                if index == transparent:
                    bits |= 1 << (canvas.width - 1 - x)
            line = bits.to_bytes((canvas.width + 7) // 8, "big")
            mask += line + b"\0" * (-len(line) % 4)
        # The mask shows the background through; the colour bits there are black.
        shown = Canvas(canvas.width, canvas.height, canvas.palette)
        shown.pixels = [[0 if i == transparent else i for i in row] for row in canvas.pixels]
        images.append(dib_header(canvas.width, canvas.height * 2, 8) + palette_bytes(canvas.palette) +
                      rows_bottom_up(shown) + mask)
    out = struct.pack("<HHH", 0, 1, len(canvases))
    offset = 6 + 16 * len(canvases)
    for canvas, image in zip(canvases, images):
        out += struct.pack("<BBBBHHII", canvas.width % 256, canvas.height % 256, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


# The banners sit centred in a picture control that may be larger than they are; the control
# fills the rest with the colour of their top left pixel, so their edges are all that colour.

def rich_banner():
    # 0..199: night blue brightening to teal; then white, pale blue, amber and shadow.
    shades = [(int(8 + 12 * t), int(28 + 120 * t), int(80 + 90 * t)) for t in (i / 199 for i in range(200))]
    white, pale, amber, shadow = 200, 201, 202, 203
    palette = padded_palette(shades + [(255, 255, 255), (170, 215, 240), (250, 180, 40), (5, 15, 45)])
    canvas = Canvas(500, 40, palette)
    for y in range(40):
        for x in range(500):
            # A glow behind the name and the line below it that fades out towards every edge.
            across = max(0.0, 1 - abs(x - 230) / 270) ** 1.5
            down = math.sin(math.pi * y / 39) ** 0.6
            canvas.pixels[y][x] = min(199, int(199 * across * down))
    canvas.scope(26, 19, 15, white, pale, amber)
    canvas.text(56, 6, "ZEPSCOPE", 3, white, shadow)
    canvas.text(250, 22, "CORVAN SUPPORT DATA COLLECTOR", 1, pale)
    return canvas


def plain_banner():
    # System colours only, so that a 256-colour display shows it without dithering.
    navy, white, silver, yellow = 0, 1, 2, 3
    canvas = Canvas(500, 40, padded_palette([(0, 0, 128), (255, 255, 255), (192, 192, 192), (255, 255, 0)]), navy)
    canvas.scope(26, 19, 15, white, silver, yellow)
    canvas.text(56, 6, "ZEPSCOPE", 3, white)
    canvas.text(250, 22, "CORVAN SUPPORT DATA COLLECTOR", 1, silver)
    return canvas


def icon(size):
    transparent, navy, white, pale, amber = 0, 1, 2, 3, 4
    palette = padded_palette([(0, 0, 0), (0, 40, 110), (255, 255, 255), (170, 215, 240), (250, 180, 40)])
    canvas = Canvas(size, size, palette, transparent)
    radius = size * 0.36
    centre = size * 0.42
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - centre, y + 0.5 - centre)
            if d <= radius - size / 10:
                canvas.put(x, y, pale)
            elif d <= radius:
                canvas.put(x, y, navy)
    c = int(centre)
    for t in range(-int(radius) + size // 8, int(radius) - size // 10):
        canvas.put(c + t, c, amber)
        canvas.put(c, c + t, amber)
    for t in range(int(size * 0.3)):
        for w in range(-(size // 16), size // 16 + 1):
            canvas.put(int(centre + radius * 0.72) + t + w, int(centre + radius * 0.72) + t, navy)
    return canvas


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "banner.bmp"), "wb") as f:
        f.write(bmp(rich_banner()))
    with open(os.path.join(out, "banner_few_colours.bmp"), "wb") as f:
        f.write(bmp(plain_banner()))
    with open(os.path.join(out, "zepgui.ico"), "wb") as f:
        f.write(ico([icon(32), icon(16)], transparent=0))


if __name__ == "__main__":
    main()
