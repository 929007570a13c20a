#!/bin/sh
''':'
# Debian's python3 carries python3-pil; another python3 first on PATH may not.
for p in /usr/bin/python3 python3; do
    if "$p" -c 'import PIL' 2>/dev/null; then exec "$p" "$0" "$@"; fi
done
echo "SKIP: no python3 with PIL (install python3-pil)"; exit 77
'''
# The core's PNG of every picture of the sample and of damaged pictures made here, read back by
# Pillow and checked by pngcheck, against the console's BMP of the same picture decoded by
# Pillow: at 1x and 4x (each pixel a square of 4) in each choice of colours, and the reduced
# thumbnail against a reduction of the BMP done here (a pixel set where any of its block is).
# With `svg`, the core's SVG of the same pictures rendered by rsvg-convert instead, against the
# same, and a drawing's SVG at most three times its BMP's size.
# Usage: png_check.py FRAMIX MAKE_PNG SAMPLE_DATABASE [svg]  (FRAMIX_EMULATOR may name a program
# to run both through)
import os
import shutil
import struct
import sys
import tempfile

from PIL import Image

import child

LIGHT = (156, 226, 194)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
COLOURS = ["handheld", "black-on-white", "black-on-transparent"]
THUMBNAIL_SIDE = 160


def record_count(db):
    return struct.unpack_from(">h", db, 76)[0]


def database(pictures, cut=0):
    """A picture database of (width, height, rows, data size); `cut` bytes dropped from its end."""
    header = bytearray(78)
    header[0:8] = b"Damaged\0"
    header[60:68] = b"PictVesk"
    struct.pack_into(">h", header, 76, len(pictures))
    records = bytearray()
    offsets = []
    start = 78 + 8 * len(pictures) + 2
    for width, height, rows, size in pictures:
        offsets.append(start + len(records))
        record = bytearray(26) + b"p\0"
        struct.pack_into(">IIIxxhh", record, 8, len(record), size, 26, width, height)
        records += record + rows
    out = bytearray(header)
    for i, offset in enumerate(offsets):
        out += struct.pack(">II", offset, i + 1)
    out += bytes(2) + records
    return bytes(out[:len(out) - cut])


def rows_of(width, height, seed):
    """Strokes on a clear ground, different on every row: a drawing's kind of rows."""
    row_bytes = 2 * ((width + 15) // 16)
    rows = bytearray(row_bytes * height)
    for i in range(len(rows)):
        if (i * 7 + seed) % 5 == 0:
            rows[i] = (i * 37 + seed) & 0xFF
    return bytes(rows)


def drawing_rows(width, height):
    """Rings, diagonal strokes and a filled box: a drawing whose every row differs from the last."""
    row_bytes = 2 * ((width + 15) // 16)
    rows = bytearray(row_bytes * height)
    for y in range(height):
        for x in range(width):
            ring = 900 <= (x - 80) ** 2 + (y - 70) ** 2 <= 1300 or 2500 <= (x - 60) ** 2 + (y - 90) ** 2 <= 2700
            stroke = abs(x - y) < 3 or abs(x + 2 * y - 200) < 4
            if ring or stroke or (100 <= x < 140 and 120 <= y < 150):
                rows[y * row_bytes + x // 8] |= 0x80 >> (x % 8)
    return bytes(rows)


def damaged_pictures():
    """1 x 1, widths that are no multiple of 8 (or of 16), one 32767 wide, one larger than a
    thumbnail, one with no pixels (no PNG), a drawing, and one whose rows run past the end of
    the file."""
    shapes = [(1, 1), (13, 7), (17, 5), (8, 3), (3, 3), (32767, 2), (400, 170), (0, 4)]
    pictures = [(w, h, rows_of(w, h, w + h), 2 * ((w + 15) // 16) * h) for w, h in shapes]
    pictures.append((160, 160, drawing_rows(160, 160), 3200))
    pictures.append((20, 30, rows_of(20, 30, 50), 2 * 2 * 30))
    return database(pictures, cut=2 * 2 * 20)  # the last picture's last 20 rows are missing


def chunks(png):
    at = 8
    while at < len(png):
        (length,) = struct.unpack_from(">I", png, at)
        yield png[at + 4:at + 8].decode("latin-1"), png[at + 8:at + 8 + length]
        at += 12 + length


def expected(bmp, colours, scale):
    rgb = bmp.convert("RGB")
    if colours == "handheld":
        image = rgb
    elif colours == "black-on-white":
        image = Image.new("RGB", rgb.size, WHITE)
        image.paste(BLACK, mask=set_mask(rgb))
    else:
        image = Image.new("RGBA", rgb.size, WHITE + (0,))
        image.paste(BLACK + (255,), mask=set_mask(rgb))
    return image.resize((rgb.width * scale, rgb.height * scale), Image.NEAREST)


def set_mask(rgb):
    """255 where the BMP shows black, 0 where it shows the light colour."""
    return rgb.convert("L").point(lambda v: 255 if v == 0 else 0)


def reduced(bmp):
    mask = set_mask(bmp.convert("RGB"))
    k = max(1, -(-max(mask.size) // THUMBNAIL_SIDE))
    width, height = -(-mask.width // k), -(-mask.height // k)
    out = Image.new("RGB", (width, height), LIGHT)
    for y in range(height):
        for x in range(width):
            if mask.crop((x * k, y * k, min(x * k + k, mask.width), min(y * k + k, mask.height))).getbbox():
                out.putpixel((x, y), BLACK)
    return out


def with_transparency(image):
    """The image with its tRNS applied: Pillow reads a 1-bit greyscale PNG's (as the grey value
    it names) but leaves it out when converting that mode, as libpng does not."""
    if image.mode != "1" or "transparency" not in image.info:
        return image
    grey = image.convert("L")
    clear = 255 * image.info["transparency"]
    rgba = grey.convert("RGBA")
    rgba.putalpha(grey.point(lambda v: 0 if v == clear else 255))
    return rgba


def check_png(path, want, colours):
    """What is wrong with the PNG at `path`, or None."""
    data = open(path, "rb").read()
    kinds = [kind for kind, _ in chunks(data)]
    # The handheld's colours in a palette, black and white in greyscale (colour type 0).
    palette = colours == "handheld"
    transparent = ["tRNS"] if colours == "black-on-transparent" else []
    idats = [k for k in kinds if k == "IDAT"]
    if not idats or kinds != ["IHDR"] + (["PLTE"] if palette else []) + transparent + idats + ["IEND"]:
        return f"chunks {kinds}"
    ihdr = dict(chunks(data))["IHDR"]
    if ihdr[8:13] != bytes([1, 3 if palette else 0, 0, 0, 0]):
        return f"not a 1-bit {'palette' if palette else 'greyscale'} image: {ihdr[8:13].hex()}"
    check = child.run(["pngcheck", "-q", path])
    if check.returncode != 0 or check.stdout.strip():
        return f"pngcheck finds fault:{child.said(check)}"
    image = Image.open(path)
    if image.size != want.size:
        return f"size {image.size}, expected {want.size}"
    got = with_transparency(image).convert(want.mode)
    if got.tobytes() != want.tobytes():
        bad = next((x, y) for y in range(want.height) for x in range(want.width)
                   if got.getpixel((x, y)) != want.getpixel((x, y)))
        return f"pixels differ, first at {bad}"
    return None


# The largest side a renderer draws (cairo's, under rsvg-convert), which a 32767-wide picture at
# 4x passes.
RENDERED_SIDE_LIMIT = 32767
# A drawing of 160 x 160 is at most this many times its BMP's size as an SVG.
SVG_SIZE_LIMIT = 3


def check_svg(path, want, bmp_path):
    """What is wrong with the SVG at `path`, rendered, or None."""
    rendered = path + ".png"
    result = child.run(["rsvg-convert", "-f", "png", "-o", rendered, path])
    if result.returncode != 0:
        return f"rsvg-convert failed:{child.said(result)}"
    image = Image.open(rendered).convert("RGBA")
    if image.size != want.size:
        return f"size {image.size}, expected {want.size}"
    want = want.convert("RGBA")
    # Wholly transparent pixels are the same whatever colour they carry.
    clear = lambda im: bytes(b for p in im.getdata() for b in (p if p[3] else (0, 0, 0, 0)))
    if clear(image) != clear(want):
        bad = next((x, y) for y in range(want.height) for x in range(want.width)
                   if image.getpixel((x, y)) != want.getpixel((x, y)))
        return f"pixels differ, first at {bad}: {image.getpixel(bad)} for {want.getpixel(bad)}"
    if want.size == (160, 160) and os.path.getsize(path) > SVG_SIZE_LIMIT * os.path.getsize(bmp_path):
        return f"{os.path.getsize(path)} bytes, over {SVG_SIZE_LIMIT} times the BMP's {os.path.getsize(bmp_path)}"
    return None


def check_database(framix, make_png, db_path, work, svg=False):
    db = open(db_path, "rb").read()
    count = record_count(db)
    replies = "VeskPics.PDB " + " ".join(f"x {i} p{i}.bmp" for i in range(count)) + " q"
    shutil.copy(db_path, os.path.join(work, "VeskPics.PDB"))
    emulator = os.environ.get("FRAMIX_EMULATOR", "").split()
    child.check(emulator + [framix], input=replies.encode(), cwd=work)
    failures = []
    made = 0
    for i in range(count):
        (record,) = struct.unpack_from(">I", db, 78 + 8 * i)
        width, height = struct.unpack_from(">hh", db, record + 22)
        if width > 0 and height > 0:
            bmp = Image.open(os.path.join(work, f"p{i}.bmp"))
            bmp.load()
        runs = [(scale, colours) for scale in (1, 4) for colours in COLOURS]
        if svg:
            runs = [(scale, colours) for scale, colours in runs if max(width, height) * scale <= RENDERED_SIDE_LIMIT]
        else:
            runs += [("reduced", "handheld")]
        for scale, colours in runs:
            out = os.path.join(work, f"p{i}-{scale}-{colours}.{'svg' if svg else 'png'}")
            result = child.run(emulator + [make_png, db_path, str(i), str(scale), colours, out] + (["svg"] if svg else []))
            if width == 0 or height == 0:
                if result.returncode != 2 or b"has no pixels" not in result.stdout:
                    failures.append(f"picture {i} ({width} x {height}): a picture with no pixels was not refused:"
                                    f"{child.said(result)}")
                continue
            if result.returncode != 0:
                failures.append(f"picture {i}: make_png failed:{child.said(result)}")
                continue
            want = reduced(bmp) if scale == "reduced" else expected(bmp, colours, scale)
            problem = check_svg(out, want, os.path.join(work, f"p{i}.bmp")) if svg else check_png(out, want, colours)
            if problem:
                failures.append(f"picture {i} at {scale} in {colours}: {problem}")
            made += 1
    return made, failures


def main():
    framix, make_png, sample = sys.argv[1:4]
    svg = sys.argv[4:] == ["svg"]
    if not svg and not shutil.which("pngcheck"):
        print("SKIP: no pngcheck (install pngcheck)")
        return 77
    if svg and not shutil.which("rsvg-convert"):
        print("SKIP: no rsvg-convert (install librsvg2-bin)")
        return 77
    work = tempfile.mkdtemp()
    try:
        damaged = os.path.join(work, "damaged.pdb")
        with open(damaged, "wb") as f:
            f.write(damaged_pictures())
        failures = []
        made = 0
        for db_path in (sample, damaged):
            folder = tempfile.mkdtemp(dir=work)
            try:
                n, bad = check_database(framix, make_png, db_path, folder, svg)
            except child.Failed as failure:
                n, bad = 0, [f"the console's BMPs of {db_path}: {failure}"]
            made += n
            failures += bad
        for failure in failures:
            print("FAIL", failure)
        print(f"checked {made} {'SVGs' if svg else 'PNGs'}: {'ok' if not failures else f'{len(failures)} failures'}")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


sys.exit(main())
