#!/usr/bin/env python3
"""Writes the double-byte code pages' tables (cp932.bin, cp936.bin, cp949.bin, cp950.bin) from
Python's own codecs, which follow Microsoft's tables (but for the user-defined characters, which
Windows reads as private-use ones: these tables read them as Python does, U+FFFD in 936 and 949,
the ETEN extensions in 950). Run once, here (or with a folder to write
them into, as the tests do to compare them); the tables are checked in.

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
# Where Windows reads a byte alone that Python's codecs do not: 0x80 is the euro sign in GBK as
# Windows has it, and U+0080 in the Korean and Big5 pages.
LEADS = {'cp932': [*range(0x81, 0xA0), *range(0xE0, 0xFD)], 'cp936': range(0x81, 0xFF),
         'cp949': range(0x81, 0xFF), 'cp950': range(0x81, 0xFF)}
WINDOWS_SINGLES = {'cp936': {0x80: 0x20AC}, 'cp949': {0x80: 0x80}, 'cp950': {0x80: 0x80}}
TRAILS = 0x100 - FIRST_TRAIL


def table(name):
    pairs = {}
    for lead in range(0x80, 0x100):
        for trail in range(FIRST_TRAIL, 0x100):
            try:
                text = bytes([lead, trail]).decode(name)
            except UnicodeDecodeError:
                continue
            if len(text) == 1 and ord(text) < 0x10000:
                pairs[(lead, trail)] = ord(text)
    # The first bytes of pairs, as Windows has them (its user-defined pairs among them).
    leads = set(LEADS[name])
    singles = []
    for byte in range(0x80, 0x100):
        if byte in leads:
            singles.append(0)
            continue
        try:
            text = bytes([byte]).decode(name)
            singles.append(ord(text) if len(text) == 1 else 0xFFFD)
        except UnicodeDecodeError:
            singles.append(WINDOWS_SINGLES.get(name, {}).get(byte, 0xFFFD))
    bits = bytearray(128 * TRAILS // 8)
    values = []
    for lead in range(0x80, 0x100):
        for trail in range(FIRST_TRAIL, 0x100):
            if (lead, trail) in pairs:
                j = trail - FIRST_TRAIL
                bits[(lead - 0x80) * TRAILS // 8 + j // 8] |= 1 << (j % 8)
                values.append(pairs[(lead, trail)])
    return struct.pack('<128H', *singles) + bytes(bits) + struct.pack(f'<{len(values)}H', *values)


if __name__ == '__main__':
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for number in (932, 936, 949, 950):
        with open(os.path.join(folder, f'cp{number}.bin'), 'wb') as out:
            out.write(table(f'cp{number}'))
