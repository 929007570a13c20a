"""The console, the reference for everything the page shows and saves: its directory, its
BMPs, the native PNGs and framix-export's zips, and the names as the page must show and save
them; the arguments the page's tests are run with."""
import os
import re
import sys
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import child  # noqa: E402 (the tests' own module, beside this folder)


PAGE, FRAMIX, MAKE_FIXTURES, SAMPLE, WORK, AXE, MAKE_PNG = sys.argv[1:8]


COLOURS = ['handheld', 'black-on-white', 'black-on-transparent']


# The sample's page, and beside it (view.png) its large view.
SCREENSHOT = os.environ.get('FRAMIX_SCREENSHOT') or os.path.join(WORK, 'page.png')


FIXTURES = os.path.join(WORK, 'fixtures')


WAIT = 60


# Where test_read_that_fails_partway makes the file unreadable: in windows.PDB, past 5 MB.
CUT = 5 * 1000 * 1000


def console(database, replies):
    folder = os.path.dirname(database)
    return child.check([FRAMIX], input=(os.path.basename(database) + ' ' + replies).encode(), cwd=folder).stdout


ENTRY = re.compile(rb' {3,4}(-?\d+): \((-?\d+) bytes, (-?\d+) x (-?\d+)\)\n {7}([^\n]*\n?)\n\n')


def console_directory(database):
    """The heading's text and the entries, (index, size, width, height, name bytes)."""
    out = console(database, 'q')
    heading = re.search(rb'Directory of file .* \( -?\d+ records \)', out).group(0).decode()
    listing = out[out.index(heading.encode()) + len(heading):out.index(b'Menu: ')]
    entries, at = [], listing.index(b'\n\n') + 2
    while True:
        match = ENTRY.match(listing, at)
        if not match:
            break
        entries.append(tuple(int(g) for g in match.groups()[:4]) + (match.group(5),))
        at = match.end()
    assert listing[at:] == b'', listing[at:]
    return heading, entries


def console_export(database, index):
    """The BMP the console writes for picture `index`, or the message it prints instead."""
    out_name = f'page-test-{index}.bmp'
    out_path = os.path.join(os.path.dirname(database), out_name)
    out = console(database, f'x {index} {out_name} q')
    if not os.path.exists(out_path):
        return None, re.search(rb'Error! - [^\n]*', out).group(0).decode()
    with open(out_path, 'rb') as f:
        bmp = f.read()
    os.remove(out_path)
    return bmp, None


def exported_zip(databases, options, language):
    """The zip framix-export --zip writes of `databases` with `options`, its names read in the
    code page of `language` (a browser's), as the page reads them on Automatic."""
    out_path = os.path.join(WORK, 'exported.zip')
    if os.path.exists(out_path):
        os.remove(out_path)
    export = os.path.join(os.path.dirname(FRAMIX), 'framix-export')
    run = child.run([export, '--zip', out_path, *options, *databases], env={**os.environ, 'LC_ALL': language})
    if not os.path.exists(out_path):
        raise child.Failed(f'framix-export made no zip:{child.said(run)}')
    with open(out_path, 'rb') as f:
        made = f.read()
    os.remove(out_path)
    return made


def native_png(database, index, scale, colours='handheld', format='png'):
    """The core's PNG of picture `index` (or the picture in another `format` of the core's),
    made natively, or None for a picture it makes none of."""
    out_path = os.path.join(os.path.dirname(database), f'page-test-{index}.{format}')
    run = child.run([MAKE_PNG, database, str(index), str(scale), colours, out_path, format])
    if run.returncode == 2:
        return None
    if run.returncode != 0:
        raise child.Failed(f'make_png failed:{child.said(run)}')
    with open(out_path, 'rb') as f:
        png = f.read()
    os.remove(out_path)
    return png


def refusal_of(entry):
    """The console's message for a picture it cannot export, or None."""
    index, _, width, height, _ = entry
    return f'Error! - Image {index} has an invalid size ({width} x {height}).' if width < 0 or height < 0 else None


def windows_1252(data):
    """The browser's windows-1252: the five bytes that code page leaves out are C1 controls."""
    return ''.join(bytes([b]).decode('cp1252', errors='ignore') or chr(b) for b in data)


def visible(text):
    """Text as the page shows it: white space controls as spaces; no other control character,
    no invisible format character (Cf), no noncharacter."""
    text = re.sub(r'[\t\n\v\f\r\u2028\u2029]', ' ', text)
    return ''.join(c for c in text if not re.match(r'[\x00-\x1f\x7f-\x9f]', c)
                   and unicodedata.category(c) != 'Cf' and not noncharacter(c))


def noncharacter(c):
    return 0xFDD0 <= ord(c) <= 0xFDEF or (ord(c) & 0xFFFE) == 0xFFFE


def shown_name(data):
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        text = windows_1252(data)
    return visible(text)


def offered_code_pages():
    """The code pages the core's table (text/code_pages.tsv) offers in the page's Names list, in
    its order: each one's number and caption."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'text', 'code_pages.tsv')
    with open(table, encoding='utf-8') as rows:
        fields = [line.rstrip('\n').split('\t') for line in rows if line.strip() and not line.startswith('#')]
    return [[number, caption] for number, _, caption, *_ in fields if caption != '-']


def name_cases():
    """The table of names that every front end's tests read (tests/cases/names.tsv): each case's
    columns by their heading, unescaped (\\xHH a byte, \\u{H...} a code point, \\\\ a backslash)."""
    def unescaped(text):
        out, i = bytearray(), 0
        while i < len(text):
            if text[i] == '\\' and text[i + 1] == 'x':
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
            elif text[i] == '\\' and text[i + 1] == 'u':
                end = text.index('}', i)
                out += chr(int(text[i + 3:end], 16)).encode()
                i = end + 1
            elif text[i] == '\\':
                out += text[i + 1].encode()
                i += 2
            else:
                out += text[i].encode()
                i += 1
        return bytes(out)
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'cases', 'names.tsv')
    with open(table, encoding='utf-8') as f:
        rows = [line.rstrip('\n').split('\t') for line in f if line.strip('\n')]
    return [dict(zip(rows[0], [row[0]] + [unescaped(field) for field in row[1:]])) for row in rows[1:]]


def entry_text(entry):
    index, size, width, height, name = entry
    return collapse(f'{index}: ({size} bytes, {width} x {height}) {shown_name(name)}')


def collapse(text):
    return ' '.join(text.split())


DEVICE = re.compile(r'^(con|prn|aux|nul|com[1-9\u00b9\u00b2\u00b3]|lpt[1-9\u00b9\u00b2\u00b3])(?=\s*(\.|$))', re.I)


def safe_file_name(text, fallback, extension):
    """The name a browser keeps: '%' and '~' as '_' (Firefox, Chromium), no joiner (Chromium),
    each run of white space one blank (Firefox)."""
    kept = re.sub(r'\s+', ' ', re.sub(r'[\u200c\u200d]', '', re.sub(r'[\\/:*?"<>|%~]', '_', text)))
    name = re.sub(r'^[\s.]+|[\s.]+$', '', kept)
    return (DEVICE.sub(r'\1_', name) or fallback) + extension


def safe_name(entry):
    return safe_file_name(shown_name(entry[4]), f'picture-{entry[0]}', '.bmp')


def cut_short(path):
    os.truncate(path, 1024 * 1024)


def rewritten(path):
    with open(path, 'r+b') as f:
        f.seek(5000)
        f.write(b'changed')
    stat = os.stat(path)
    os.utime(path, (stat.st_atime, stat.st_mtime + 10))


def one_record_fewer(path):
    """The database's record count, at 76, made one fewer in place: the file keeps its size,
    and lists one picture fewer."""
    with open(path, 'r+b') as f:
        f.seek(76)
        count = int.from_bytes(f.read(2), 'big')
        f.seek(76)
        f.write((count - 1).to_bytes(2, 'big'))
