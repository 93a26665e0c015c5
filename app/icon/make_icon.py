#!/usr/bin/env python3
"""Draws the application icon and writes app/staffwright.ico.

The picture is a blue tile with a five-line staff and a quarter note. Each size is drawn
large with ImageMagick and scaled down, so that small sizes stay smooth. The icon file
holds 256, 128, 64, 48, 32 and 16 pixels square, 32 bits per pixel: the 256-pixel image
as PNG, the others as uncompressed bitmaps with their alpha channel.

Run from anywhere: python3 app/icon/make_icon.py (needs ImageMagick's convert).
"""

import os
import struct
import subprocess
import tempfile

SIZES = [256, 128, 64, 48, 32, 16]
CANVAS = 1024  # drawing size; every picture is scaled down from it
HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "..", "staffwright.ico")


def draw_commands(detailed):
    """ImageMagick -draw commands on a CANVAS square."""
    c = CANVAS
    commands = [
        "fill #1d4e89 stroke none roundrectangle 40,40 %d,%d 170,170" % (c - 40, c - 40),
        "fill #2a6cb8 stroke none roundrectangle 40,40 %d,%d 170,170" % (c - 40, c // 2),
        "fill #1d4e89 stroke none rectangle 40,%d %d,%d" % (c // 2 - 90, c - 40, c // 2),
    ]
    # The staff: five lines, or three when the picture is tiny.
    lines = 5 if detailed else 3
    top, gap = (300, 100) if detailed else (320, 190)
    width = 22 if detailed else 56
    for i in range(lines):
        y = top + i * gap
        commands.append("fill #f4f1e8 stroke none rectangle 130,%d %d,%d" % (y, c - 130, y + width))
    # A quarter note sitting on the staff: an oval head tilted a little, and its stem.
    head_x, head_y = 560, (650 if detailed else 700)
    rx, ry = (110, 80) if detailed else (150, 110)
    commands.append("fill #ffc94a stroke #10223d stroke-width 18 "
                    "translate %d,%d rotate -22 ellipse 0,0 %d,%d 0,360" % (head_x, head_y, rx, ry))
    stem_x = head_x + rx - 24
    commands.append("fill #ffc94a stroke #10223d stroke-width 18 rectangle %d,%d %d,%d"
                    % (stem_x, 180, stem_x + 44, head_y - 20))
    return commands


def render(size, work):
    path = os.path.join(work, "icon-%d.png" % size)
    command = ["convert", "-size", "%dx%d" % (CANVAS, CANVAS), "xc:none"]
    for draw in draw_commands(size >= 48):
        command += ["-draw", draw]
    command += ["-filter", "Lanczos", "-resize", "%dx%d" % (size, size),
                "-depth", "8", "-define", "png:color-type=6", path]
    subprocess.run(command, check=True)
    return path


def bgra(png):
    return subprocess.run(["convert", png, "-depth", "8", "bgra:-"], check=True,
                          capture_output=True).stdout


def bitmap_entry(png, size):
    """A 32-bit DIB: header, rows bottom-up, then an all-clear AND mask."""
    pixels = bgra(png)
    row = size * 4
    rows = b"".join(pixels[y * row:(y + 1) * row] for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(rows), 0, 0, 0, 0)
    return header + rows + bytes(mask_row * size)


def main():
    with tempfile.TemporaryDirectory() as work:
        images = []
        for size in SIZES:
            png = render(size, work)
            if size == 256:
                with open(png, "rb") as f:
                    images.append((size, f.read()))
            else:
                images.append((size, bitmap_entry(png, size)))

    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        dimension = 0 if size == 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
        data += image
    with open(OUTPUT, "wb") as f:
        f.write(directory + entries + data)
    print("wrote", os.path.normpath(OUTPUT))


if __name__ == "__main__":
    main()
