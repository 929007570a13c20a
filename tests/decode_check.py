#!/bin/sh
''':'
# Debian's python3 carries python3-pil; another python3 first on PATH may not.
for p in /usr/bin/python3 python3; do
    if "$p" -c 'import PIL' 2>/dev/null; then exec "$p" "$0" "$@"; fi
done
echo "SKIP: no python3 with PIL (install python3-pil)"; exit 77
'''
# Exports every picture of the sample database and reads each BMP back with Pillow, an
# independent decoder: every pixel must be the stored bit, the right way up, in the two colours.
# Usage: decode_check.py FRAMIX SAMPLE_DATABASE  (FRAMIX_EMULATOR may name a program to run
# FRAMIX through)
import os
import shutil
import struct
import sys
import tempfile

from PIL import Image

import child

LIGHT = (156, 226, 194)
BLACK = (0, 0, 0)


def pictures(db):
    """Width, height and stored rows (top first) of each picture, read straight from the file."""
    (count,) = struct.unpack_from(">h", db, 76)
    for i in range(count):
        (record,) = struct.unpack_from(">I", db, 78 + 8 * i)
        data_offset, data_size = struct.unpack_from(">II", db, record + 8)
        width, height = struct.unpack_from(">hh", db, record + 22)
        start = record + data_offset
        yield width, height, db[start:start + data_size]


def expected_pixel(rows, width, x, y):
    row_bytes = 2 * ((width + 15) // 16)
    byte = rows[y * row_bytes + x // 8]
    return BLACK if byte & (0x80 >> (x % 8)) else LIGHT


def main():
    framix, sample = sys.argv[1], sys.argv[2]
    with open(sample, "rb") as f:
        db = f.read()
    pics = list(pictures(db))
    work = tempfile.mkdtemp()
    try:
        shutil.copy(sample, os.path.join(work, "VeskPics.PDB"))
        replies = "VeskPics.PDB " + " ".join(f"x {i} p{i}.bmp" for i in range(len(pics))) + " q"
        emulator = os.environ.get("FRAMIX_EMULATOR", "").split()
        try:
            child.check(emulator + [framix], input=replies.encode(), cwd=work)
        except child.Failed as failure:
            print(f"FAIL the export of every picture: {failure}")
            return 1
        failures = 0
        widths = set()
        for i, (width, height, rows) in enumerate(pics):
            image = Image.open(os.path.join(work, f"p{i}.bmp"))
            if image.size != (width, height):
                print(f"FAIL p{i}.bmp: size {image.size}, expected {(width, height)}")
                failures += 1
                continue
            rgb = image.convert("RGB")
            bad = [(x, y) for y in range(height) for x in range(width)
                   if rgb.getpixel((x, y)) != expected_pixel(rows, width, x, y)]
            if bad:
                print(f"FAIL p{i}.bmp: {len(bad)} pixels differ, first at {bad[0]}")
                failures += 1
            widths.add((width + 15) // 16 % 2)
        # The sample must hold both kinds of row: with fill (odd words) and without.
        if widths != {0, 1}:
            print("FAIL the sample lacks a picture whose rows need fill, or one whose rows do not")
            failures += 1
        # Two pixels known from the drawing: the checkerboard's corner square is black.
        check = Image.open(os.path.join(work, "p0.bmp")).convert("RGB")
        if check.getpixel((0, 0)) != BLACK or check.getpixel((16, 0)) != LIGHT:
            print("FAIL checkerboard corner pixels")
            failures += 1
        print(f"decoded {len(pics)} pictures: {'ok' if not failures else f'{failures} failures'}")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


sys.exit(main())
