#!/usr/bin/env python3
"""Prints the table of lower-case letters that names.cpp holds (folder_key) from Python's own
str.lower: every letter whose lower case is one code point, as runs of {first, last, offset,
step}, a step of 2 for the runs where upper and lower case alternate. Run once after a new
Unicode, and paste its output over the table in names.cpp."""
pairs = []
for code in range(0x110000):
    if 0xD800 <= code < 0xE000:
        continue
    lower = chr(code).lower()
    if len(lower) == 1 and lower != chr(code):
        pairs.append((code, ord(lower) - code))
runs = []
i = 0
while i < len(pairs):
    first, offset = pairs[i]
    for step in (1, 2):
        j = i
        while j + 1 < len(pairs) and pairs[j + 1] == (pairs[j][0] + step, offset):
            j += 1
        if j > i:
            break
    runs.append((first, pairs[j][0], offset, step if j > i else 1))
    i = j + 1
print(f'constexpr std::array<lower_case_run, {len(runs)}> lower_case_runs = {{{{')
line = '   '
for run in runs:
    item = ' {0x%X, 0x%X, %d, %d},' % run
    if len(line) + len(item) > 110:
        print(line)
        line = '   '
    line += item
print(line)
print('}};')
