#!/usr/bin/env python3
"""Writes the tables of the code pages that text/code_pages.tsv decodes by a table
(cp<number>.bin) from Python's own codecs, which follow Microsoft's tables (but for the
user-defined characters, which Windows reads as private-use ones: these tables read them as
Python does, U+FFFD in 936 and 949, the ETEN extensions in 950), with the first bytes of pairs
and the bytes alone that the table's row gives. Run once, here (or with a folder to write them
into, as the tests do to compare them); the tables are checked in.

Each table, all 16-bit values little-endian:
  128 values  bytes 0x80 to 0xFF alone: 0 for the first byte of a pair, else the code point
              (U+FFFD for a byte that is neither)
  128 x 24    one bit for each pair: first byte 0x80 + i, second 0x40 + j at bit j % 8 of byte j / 8
  values      the code point of each pair whose bit is set, in that order
"""
import os
import struct
import sys

FIRST_TRAIL = 0x40
TRAILS = 0x100 - FIRST_TRAIL
HERE = os.path.dirname(os.path.abspath(__file__))
TABLE_OF_PAGES = os.path.join(os.path.dirname(HERE), 'code_pages.tsv')
COLUMNS = ['number', 'label', 'caption', 'languages', 'decoder', 'leads', 'singles', 'aliases']


def rows():
    """The rows of the table of code pages, each a dict by column; '-' read as empty."""
    with open(TABLE_OF_PAGES, encoding='utf-8') as table:
        for line in table:
            if line.startswith('#') or not line.strip():
                continue
            fields = line.rstrip('\n').split('\t')
            yield {column: '' if value == '-' else value for column, value in zip(COLUMNS, fields)}


def byte_ranges(text):
    """'81-9F E0' as the set of bytes it names."""
    found = set()
    for part in text.split():
        first, _, last = part.partition('-')
        found.update(range(int(first, 16), int(last or first, 16) + 1))
    return found


def table(codec, leads, windows_singles):
    pairs = {}
    for lead in range(0x80, 0x100):
        for trail in range(FIRST_TRAIL, 0x100):
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            if len(text) == 1 and ord(text) < 0x10000:
                pairs[(lead, trail)] = ord(text)
    singles = []
    for byte in range(0x80, 0x100):
        if byte in leads:
            singles.append(0)
            continue
        try:
            text = bytes([byte]).decode(codec)
            singles.append(ord(text) if len(text) == 1 else 0xFFFD)
        except UnicodeDecodeError:
            singles.append(windows_singles.get(byte, 0xFFFD))
    bits = bytearray(128 * TRAILS // 8)
    values = []
    for lead in sorted(leads):
        for trail in range(FIRST_TRAIL, 0x100):
            if (lead, trail) in pairs:
                j = trail - FIRST_TRAIL
                bits[(lead - 0x80) * TRAILS // 8 + j // 8] |= 1 << (j % 8)
                values.append(pairs[(lead, trail)])
    return struct.pack('<128H', *singles) + bytes(bits) + struct.pack(f'<{len(values)}H', *values)


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    for row in rows():
        if row['decoder'] != 'table':
            continue
        singles = dict((int(b, 16), int(c, 16)) for b, c in (pair.split('=') for pair in row['singles'].split()))
        with open(os.path.join(folder, f'cp{row["number"]}.bin'), 'wb') as out:
            out.write(table(f'cp{row["number"]}', byte_ranges(row['leads']), singles))
