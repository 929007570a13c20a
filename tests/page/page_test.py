#!/usr/bin/python3
"""The web page opened from disk in headless Chromium, Firefox and WebKit, checked against
the console.

For the sample and built fixtures: the heading and every directory entry as the console prints
them (read through the list's window), each thumbnail's size and pixels against the console's
BMP as Pillow decodes it, every save and the zip byte for byte equal to the console's export,
PNGs pixel for pixel, the large view, refusals, notes on files that are no picture database,
names that cannot lie, 32767 pictures through the keys, the filter and "go to picture", the
zip's progress and Cancel, reads that fail, the bytes read, and that the page fetched nothing;
in Firefox the fixtures' directories, thumbnails, saves, zips, the view and PNGs; in WebKit,
whose automation cannot steer downloads, directories and thumbnails. Saves a screenshot of the
sample's directory into WORK, or where FRAMIX_SCREENSHOT names (the README's picture:
doc/page.png), one of its large view beside it (view.png), and one of two databases chosen at
once (databases.png).

The page's PNGs are the core's, made natively by MAKE_PNG the same, byte for byte, in every
browser and in each choice of colours.

Usage: page_test.py PAGE FRAMIX MAKE_PAGE_FIXTURES SAMPLE WORK AXE MAKE_PNG
       (AXE: axe-core's axe.min.js)
"""
import base64
import glob
import io
import itertools
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import unicodedata
import unittest
import zipfile

import websocket
from PIL import Image
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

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


# --- the console, the reference for everything the page shows and saves -------------------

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


# --- the browsers ----------------------------------------------------------------------------
# Each gives the checks the same few operations: open the page, choose a file in its first file
# input, evaluate an expression in the page, click what a selector names, and a folder that the
# next save goes to (None where the browser's automation cannot steer downloads).

class Chromium:
    """Debian's Chromium, headless, through ChromeDriver."""
    saves = itertools.count(1)

    def __init__(self):
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
        for flag in ['--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-extensions',
                     '--disable-sync', '--disable-component-update', '--disable-default-apps', '--no-first-run',
                     '--disable-dev-shm-usage', '--window-size=1000,800',
                     # gc() for a test to collect garbage in a worker when it will.
                     '--js-flags=--expose-gc']:
            options.add_argument(flag)
        # Chromium's sandbox refuses to start as root; anyone else keeps it.
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        service = webdriver.chrome.service.Service(executable_path=shutil.which('chromedriver'))
        self.driver = webdriver.Chrome(service=service, options=options)

    def open(self, url):
        self.driver.get(url)

    def choose(self, path, selector='input[type=file]'):
        self.driver.find_element(By.CSS_SELECTOR, selector).send_keys(path)

    def choose_all(self, paths, selector='input[type=file]'):
        self.driver.find_element(By.CSS_SELECTOR, selector).send_keys('\n'.join(paths))

    def js(self, expression):
        return self.driver.execute_script(f'return ({expression});')

    def click(self, selector):
        self.driver.find_element(By.CSS_SELECTOR, selector).click()

    def keys(self, *keys):
        """Presses each key in turn, as the keyboard would, on whatever has the focus."""
        for key in keys:
            ActionChains(self.driver).send_keys(key).perform()

    def viewport(self, width, height):
        """The page's viewport `width` x `height` (none: as the browser started)."""
        if width is None:
            self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        else:
            self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                        {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})

    def download_folder(self):
        # Numbered across every Chromium the tests start, each test class starting its own.
        folder = os.path.join(WORK, f'chromium-saves-{next(Chromium.saves)}')
        os.makedirs(folder)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
        return folder

    def quit(self):
        self.driver.quit()


class WebKit(Chromium):
    """WebKitGTK's MiniBrowser, Safari's engine, in the X server that xvfb-run gives. Its
    automation has no control of downloads."""

    def __init__(self):
        options = webdriver.WebKitGTKOptions()
        options.binary_location = glob.glob('/usr/lib/*/webkit2gtk-4.*/MiniBrowser')[0]
        options.add_argument('--automation')
        self.driver = webdriver.WebKitGTK(options=options, executable_path=shutil.which('WebKitWebDriver'))

    def viewport(self, width, height):
        """The window's size: its viewport is what the window leaves of it."""
        self.driver.set_window_size(*(width, height) if width else (1000, 800))

    def download_folder(self):
        return None


class Firefox:
    """Debian's Firefox ESR, headless, spoken to in WebDriver BiDi over its own WebSocket (no
    geckodriver is packaged). Saves go to one folder, emptied before each."""

    def __init__(self):
        self.profile = os.path.join(WORK, 'firefox-profile')
        self.folder = os.path.join(WORK, 'firefox-saves')
        os.makedirs(self.profile)
        prefs = {'browser.download.dir': self.folder, 'browser.download.folderList': 2,
                 'browser.download.useDownloadDir': True,
                 'browser.download.always_ask_before_handling_new_types': False}
        with open(os.path.join(self.profile, 'user.js'), 'w') as f:
            for name, value in prefs.items():
                f.write(f'user_pref({json.dumps(name)}, {json.dumps(value)});\n')
        with socket.socket() as s:
            s.bind(('127.0.0.1', 0))
            port = s.getsockname()[1]
        # What it prints is kept, to be said if it ends before it listens.
        self.log = os.path.join(WORK, 'firefox.log')
        with open(self.log, 'wb') as log:
            self.process = subprocess.Popen(
                [shutil.which('firefox-esr') or 'firefox', '--headless', '--no-remote', '--profile', self.profile,
                 f'--remote-debugging-port={port}'], stdout=log, stderr=subprocess.STDOUT)
        # It listens once it has started, however long that takes on a busy machine.
        while True:
            try:
                socket.create_connection(('127.0.0.1', port)).close()
                break
            except OSError:
                if self.process.poll() is not None:
                    with open(self.log, 'rb') as log:
                        raise child.Failed(f'Firefox ended before it listened, {child.ended(self.process.returncode)};'
                                           f' it printed:\n{child.shown(log.read())}')
                time.sleep(0.1)
        # The remote agent refuses a handshake that names an origin.
        self.socket = websocket.create_connection(f'ws://127.0.0.1:{port}/session', timeout=WAIT,
                                                  suppress_origin=True)
        self.sent = 0
        self.call('session.new', {'capabilities': {}})
        self.context = self.call('browsingContext.getTree', {})['contexts'][0]['context']

    def call(self, method, params):
        self.sent += 1
        self.socket.send(json.dumps({'id': self.sent, 'method': method, 'params': params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get('id') == self.sent:
                if message.get('type') == 'error':
                    raise RuntimeError(f'{method}: {message.get("error")}: {message.get("message")}')
                return message['result']

    def evaluate(self, expression):
        result = self.call('script.evaluate', {'expression': expression, 'target': {'context': self.context},
                                                'awaitPromise': True})
        if result['type'] == 'exception':
            raise RuntimeError(f'{expression}: {result["exceptionDetails"]["text"]}')
        return result['result']

    def open(self, url):
        self.call('browsingContext.navigate', {'context': self.context, 'url': url, 'wait': 'complete'})

    def choose(self, path, selector='input[type=file]'):
        self.choose_all([path], selector)

    def choose_all(self, paths, selector='input[type=file]'):
        node = self.evaluate(f'document.querySelector({json.dumps(selector)})')
        self.call('input.setFiles', {'context': self.context, 'element': {'sharedId': node['sharedId']},
                                     'files': paths})

    def js(self, expression):
        # Values come back as JSON text: the protocol's own form of them is typed, value by value.
        result = self.evaluate(f'JSON.stringify({expression})')
        return json.loads(result['value']) if result['type'] == 'string' else None

    def click(self, selector):
        self.evaluate(f'document.querySelector({json.dumps(selector)}).click()')

    def keys(self, *keys):
        for key in keys:
            self.call('input.performActions', {'context': self.context, 'actions': [
                {'type': 'key', 'id': 'keyboard', 'actions': [{'type': 'keyDown', 'value': key},
                                                              {'type': 'keyUp', 'value': key}]}]})

    def viewport(self, width, height):
        self.call('browsingContext.setViewport', {'context': self.context, 'viewport': None if width is None else
                                                  {'width': width, 'height': height}})

    def download_folder(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        return self.folder

    def quit(self):
        try:
            self.call('session.end', {})
        finally:
            self.process.terminate()
            self.process.wait()


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(FIXTURES)
    shutil.copy(SAMPLE, FIXTURES)
    child.check([MAKE_FIXTURES, SAMPLE, FIXTURES])


def fixture(name):
    return os.path.join(FIXTURES, name)


def across_slice_edges():
    """The indexes of windows.PDB's pictures whose rows cross an edge of the worker's slices."""
    with open(fixture('windows.edges')) as f:
        return [int(line) for line in f]


def item(index):
    return f'[data-picture="{index}"]'


# A thumbnail once drawn: its natural size, its RGB bytes in base64, its image-rendering and the
# size it is shown at; null before.
THUMBNAIL = '''(() => {
    const image = document.querySelector('%s img');
    if (!image || !image.complete || image.naturalWidth === 0) return null;
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let rgb = '';
    for (let i = 0; i < rgba.length; i += 4) rgb += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    const shown = image.getBoundingClientRect();
    return [image.naturalWidth, image.naturalHeight, btoa(rgb), getComputedStyle(image).imageRendering,
            shown.width, shown.height];
})()'''


class PageChecks:
    """The checks, in whichever browser the test class starts (`start`)."""

    @classmethod
    def setUpClass(cls):
        cls.browser = cls.start()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def wait_for(self, expression, what, state=None):
        """Waits until `expression` is true in the page; `state`, an expression too, says what
        the page was at when it was waited for in vain."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            value = self.browser.js(expression)
            if value:
                return value
            time.sleep(0.05)
        self.fail(f'waited in vain for {what}' + (f'; {self.browser.js(state)}' if state else ''))

    def open_page(self):
        self.browser.open('file://' + os.path.abspath(PAGE))

    def choose(self, database):
        """Chooses the database in the page's first file input and waits for its whole directory
        (or an error)."""
        self.browser.choose(database)
        heading = json.dumps(f'Directory of file {os.path.basename(database)}')
        self.wait_for(f'(document.body.textContent.includes({heading}) && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy")) || '
                      'document.getElementById("status").getAttribute("role") === "alert"', 'the whole directory')

    def page_text(self):
        """The text of the page's elements; not of its scripts, which hold every message it can say."""
        return collapse(self.browser.js('[...document.body.children].filter(e => e.tagName !== "SCRIPT")'
                                        '.map(e => e.textContent).join(" ")'))

    def items(self, fields='e.textContent, e.querySelectorAll("[data-save]").length, e.querySelectorAll("img").length'):
        """Every entry the list shows, read through its window from top to bottom: each card's
        index, its text, whether it has a data-save, and its images (or the `fields` of card e)."""
        self.browser.js('window.scrollTo(0, 0)')
        # The list follows a scroll at the next frame: once two have passed, it has followed.
        self.browser.js('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))')
        seen = {}
        while True:
            window, cards, total = self.browser.js(
                '[document.getElementById("pictures").dataset.window || "0-0", '
                f'[...document.querySelectorAll("#pictures [data-picture]")].map(e => [e.dataset.picture, {fields}]), '
                'Number(document.getElementById("pictures").dataset.shown || 0)]')
            for card in cards:
                seen.setdefault(card[0], card)
            if int(window.split('-')[1]) >= total:
                break
            at = self.browser.js('(window.scrollBy(0, window.innerHeight), window.scrollY)')
            self.wait_for(f'document.getElementById("pictures").dataset.window !== {json.dumps(window)}',
                          'the list to follow the scroll',
                          '`scrollY ${scrollY} of ${document.documentElement.scrollHeight} (view ${innerHeight}), '
                          'window ${document.getElementById("pictures").dataset.window}, focus on ${document.activeElement.id '
                          '|| document.activeElement.tagName} ${document.activeElement.dataset.picture || ""}`')
            # The list places its rows itself: nothing moves the view from where the scroll put it.
            self.assertEqual(self.browser.js('window.scrollY'), at, 'the view moved as the list followed the scroll')
        return list(seen.values())

    def go_to(self, index):
        """Brings picture `index` on screen with the page's "go to picture"."""
        self.browser.js(f'(() => {{ const box = document.querySelector("[data-goto]"); box.value = "{index}"; '
                        'box.form.requestSubmit(); return true; })()')
        self.wait_for(f'document.querySelector({json.dumps(item(index))}) !== null', f'picture {index} on screen')

    def saved_file(self, folder, name):
        """Waits for the file `name` that a save puts into `folder`, whole, and gives its bytes.
        Until a download is complete the browser keeps it under another name beside it (Firefox
        a random one, Chromium one ending in .crdownload), so the file is whole once it is the
        only one there."""
        path = os.path.join(folder, name)
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if os.listdir(folder) == [name]:
                size = os.path.getsize(path)
                time.sleep(0.05)
                if os.listdir(folder) == [name] and size == os.path.getsize(path):
                    with open(path, 'rb') as f:
                        return f.read()
            time.sleep(0.05)
        self.fail(f'{name} was never saved whole into {folder}: {os.listdir(folder)}')

    def save(self, selector, name):
        folder = self.browser.download_folder()
        self.browser.click(selector)
        return self.saved_file(folder, name)

    def thumbnail(self, index):
        """Scrolls picture `index` into view and waits for its thumbnail."""
        self.go_to(index)
        return self.wait_for(THUMBNAIL % item(index), f'the thumbnail of picture {index}')

    def wrap_worker(self, prelude):
        """Makes the page start its worker with `prelude` run first, in which Blob.slice marks
        each part with where it starts (`start`), and `self.framixRead` counts the bytes that
        FileReaderSync gave. Each answer of the worker carries the bytes read for it (`read`),
        gathered in the page's `reads` as [kind, bytes]."""
        self.browser.js('''(() => {
            const prelude = `{
                const slice = Blob.prototype.slice;
                Blob.prototype.slice = function (start, end) {
                    const part = slice.call(this, start, end);
                    part.start = start || 0;
                    return part;
                };
                ${%s}
                self.framixRead = 0;
                const Counted = FileReaderSync;
                self.FileReaderSync = class {
                    constructor() { this.reader = new Counted(); }
                    readAsArrayBuffer(blob) {
                        const bytes = this.reader.readAsArrayBuffer(blob);
                        self.framixRead += bytes.byteLength;
                        return bytes;
                    }
                };
                const post = self.postMessage.bind(self);
                self.postMessage = (answer, transfer) => {
                    answer.read = self.framixRead;
                    self.framixRead = 0;
                    post(answer, transfer);
                };
            }`;
            const RealWorker = window.Worker;
            window.reads = [];
            window.Worker = function () {
                const source = prelude + document.getElementById('worker-source').textContent;
                const worker = new RealWorker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
                worker.addEventListener('message', (event) => reads.push([event.data.kind, event.data.read]));
                return worker;
            };
            return true;
        })()''' % json.dumps(prelude))

    # --- the checks --------------------------------------------------------------------------

    def check_directory(self, database):
        """The heading, every entry in order, refusals in place of saves; the console's entries."""
        heading, entries = console_directory(database)
        self.open_page()
        self.choose(database)
        self.assertIn(heading, self.page_text())
        items = self.items()
        self.assertEqual([int(i[0]) for i in items], [e[0] for e in entries])
        for (_, text, saves, _), entry in zip(items, entries):
            text = collapse(text)
            self.assertIn(entry_text(entry), text)
            refusal = refusal_of(entry)
            if refusal:
                self.assertIn(refusal, text)
            self.assertEqual(saves, 0 if refusal else 1, text)
        return entries

    def check_thumbnail(self, database, entry):
        bmp, _ = console_export(database, entry[0])
        width, height, rgb, rendering, shown_width, shown_height = self.thumbnail(entry[0])
        expected = Image.open(io.BytesIO(bmp)).convert('RGB')
        self.assertEqual((width, height), expected.size)
        self.assertEqual((width, height), (entry[2], entry[3]))
        self.assertTrue(base64.b64decode(rgb) == expected.tobytes(), f'pixels of picture {entry[0]}')
        self.assertEqual(rendering, 'pixelated')
        # Sharp: a whole-number scale up, or a reduction by a whole number, within 160 pixels.
        largest = max(width, height)
        if largest <= 160:
            scaled = (width * (160 // largest), height * (160 // largest))
        else:
            reduction = -(-largest // 160)
            scaled = tuple(max(1, int(side / reduction + 0.5)) for side in (width, height))
        self.assertAlmostEqual(shown_width, scaled[0], delta=0.5, msg=f'picture {entry[0]}')
        self.assertAlmostEqual(shown_height, scaled[1], delta=0.5, msg=f'picture {entry[0]}')

    def check_save(self, database, entry):
        bmp, _ = console_export(database, entry[0])
        self.go_to(entry[0])
        data = self.save(f'{item(entry[0])} [data-save]', safe_name(entry))
        self.assertTrue(data == bmp, f'saved picture {entry[0]} differs from the console\'s export')

    def check_zip(self, database, entries, compared=None, button='[data-save-all]', held=None):
        """The zip that `button` saves: an entry for each picture that saves (of those whose
        indexes `held` gives, or of all), named as the page names it, its index padded to the
        record count's width, holding the console's BMP (of those whose indexes `compared` gives,
        or of all)."""
        stem = re.sub(r'\.pdb$', '', visible(os.path.basename(database)), flags=re.I)
        data = self.save(button, safe_file_name(stem, 'pictures', '.zip'))
        archive = zipfile.ZipFile(io.BytesIO(data))
        width = len(str(len(entries)))
        saved = {f'{entry[0]:0{width}d}-{safe_name(entry)}': entry[0] for entry in entries
                 if not refusal_of(entry) and (held is None or entry[0] in held)}
        self.assertEqual(sorted(archive.namelist()), sorted(saved))
        if held is None:
            self.assert_as_exported(data, [database], [])
        for entry_name, index in saved.items():
            if compared is not None and index not in compared:
                continue
            bmp = console_export(database, index)[0]
            self.assertTrue(archive.read(entry_name) == bmp, entry_name)
            # zipfile reads an entry to the end of its deflated bytes whatever size it is said to be.
            self.assertEqual(archive.getinfo(entry_name).file_size, len(bmp), entry_name)

    def assert_as_exported(self, data, databases, options):
        """The page's zip `data`, byte for byte framix-export --zip's of the same files (dated
        alike, by each file's modification time)."""
        made = exported_zip(databases, options, self.browser.js('navigator.language'))
        self.assertTrue(data == made, f'the page\'s zip of {len(data)} bytes is not framix-export\'s of {len(made)}')

    def choose_colours(self, colours):
        self.browser.js(f'(() => {{ document.querySelector("[data-png-colours]").value = {json.dumps(colours)}; '
                        f'return true; }})()')

    def choose_scale(self, scale):
        self.browser.js(f'(() => {{ document.querySelector("[data-png-scale]").value = "{scale}"; return true; }})()')

    def check_zip_of_pngs(self, database, entries, colours, compared=None, scale=1, format='png'):
        """The zip of PNGs (or SVGs, with `format`), named apart from the zip of BMPs
        (NAME-png.zip): an entry for each picture with pixels, INDEX-NAME.png, stored (an SVG
        deflated), holding the core's PNG at the scale and in the colours chosen, byte for byte
        as made natively (of those whose indexes `compared` gives, or of all), and the whole zip
        framix-export's."""
        self.choose_colours(colours)
        self.choose_scale(scale)
        stem = re.sub(r'\.pdb$', '', visible(os.path.basename(database)), flags=re.I)
        data = self.save(f'[data-save-all-{format}]', safe_file_name(stem, 'pictures', f'-{format}.zip'))
        self.choose_scale(1)
        archive = zipfile.ZipFile(io.BytesIO(data))
        width = len(str(len(entries)))
        saved = {f'{entry[0]:0{width}d}-{safe_name(entry)[:-4]}.{format}': entry[0] for entry in entries
                 if entry[2] > 0 and entry[3] > 0}
        self.assertEqual(sorted(archive.namelist()), sorted(saved))
        self.assert_as_exported(data, [database], ['--format', format, '--scale', str(scale), '--colours', colours])
        method = zipfile.ZIP_STORED if format == 'png' else zipfile.ZIP_DEFLATED
        for entry_name, index in saved.items():
            if compared is not None and index not in compared:
                continue
            made = native_png(database, index, scale, colours, format)
            self.assertTrue(archive.read(entry_name) == made, entry_name)
            info = archive.getinfo(entry_name)
            self.assertEqual((info.file_size, info.compress_type), (len(made), method), entry_name)

    def check_view_and_png(self):
        """The sample: a thumbnail opens the large view at the largest whole scale that fits,
        the arrows move on, Escape closes it onto the picture shown; PNGs at 1x (the card's) and
        4x (the view's) hold the console's BMP pixels, each a square of 4 at 4x."""
        sample = fixture('VeskPics.PDB')
        entries = self.check_directory(sample)
        self.go_to(0)
        self.browser.click(f'{item(0)} [data-view]')
        self.wait_for('document.getElementById("view").open && document.getElementById("view-image").complete '
                      '&& document.getElementById("view-image").naturalWidth === 160', 'the view')
        scale, shown, bottom, besides, width, height = self.browser.js(
            '[Number(document.getElementById("view-image").dataset.scale), '
            'document.getElementById("view-image").getBoundingClientRect().width, '
            'document.getElementById("view").getBoundingClientRect().bottom, '
            'document.getElementById("view").getBoundingClientRect().height - '
            'document.getElementById("view-image").getBoundingClientRect().height, '
            'document.querySelector(".view-picture").clientWidth, innerHeight]')
        self.assertEqual(shown, 160 * scale)
        self.assertLessEqual(bottom, height, 'the view runs off the window')
        self.assertTrue(160 * (scale + 1) > width or besides + 160 * (scale + 1) > 0.96 * height,
                        f'{scale + 1} times would fit as well')
        self.assertIn(entry_text(entries[0]), collapse(self.browser.js('document.getElementById("view-entry").textContent')))
        # Nothing before the first picture; the first before the second.
        self.assertTrue(self.browser.js('document.querySelector("#view [data-previous]").disabled'))
        self.browser.click('#view [data-next]')
        self.wait_for(f'document.getElementById("view-entry").textContent.includes({json.dumps(entry_text(entries[1]))})',
                      'the next picture')
        self.assertFalse(self.browser.js('document.querySelector("#view [data-previous]").disabled'))
        bmp = Image.open(io.BytesIO(console_export(sample, 1)[0])).convert('RGB')
        for scale in (4, 8):
            self.browser.js(f'(() => {{ document.getElementById("png-scale").value = "{scale}"; return true; }})()')
            png = self.save('#view [data-view-save-png]', safe_name(entries[1])[:-4] + '.png')
            picture = Image.open(io.BytesIO(png))
            self.assertEqual(picture.format, 'PNG')
            self.assertTrue(picture.convert('RGB').tobytes() == bmp.resize((160 * scale,) * 2, Image.NEAREST).tobytes(),
                            f'the {scale}x PNG differs from the BMP')
            self.assertTrue(png == native_png(sample, 1, scale), f'the {scale}x PNG is not the core\'s')
        self.browser.js('(() => { document.getElementById("view").dispatchEvent(new KeyboardEvent("keydown", '
                        '{key: "Escape", bubbles: true})); document.getElementById("view").close(); return true; })()')
        self.wait_for('!document.getElementById("view").open', 'the view to close')
        self.wait_for(f'document.activeElement === document.querySelector({json.dumps(item(1) + " [data-view]")})',
                      'the focus back on the picture shown')
        png = self.save(f'{item(0)} [data-save-png]', safe_name(entries[0])[:-4] + '.png')
        bmp = Image.open(io.BytesIO(console_export(sample, 0)[0])).convert('RGB')
        self.assertTrue(Image.open(io.BytesIO(png)).convert('RGB').tobytes() == bmp.tobytes(), 'the PNG differs')
        # Each choice of colours, the card's PNG as the core makes it natively; the BMP keeps its
        # palette whatever is chosen.
        for colours in COLOURS:
            self.choose_colours(colours)
            png = self.save(f'{item(2)} [data-save-png]', safe_name(entries[2])[:-4] + '.png')
            self.assertTrue(png == native_png(sample, 2, 1, colours), f'the PNG in {colours} is not the core\'s')
        self.check_save(sample, entries[2])
        self.check_zip_of_pngs(sample, entries, 'black-on-white')
        # The scale beside the colours: the card's PNG and the zip's at it, each pixel a square of
        # that many; the view keeps its own (at 4x while the cards' is 3x, and the other way).
        bmp = Image.open(io.BytesIO(console_export(sample, 2)[0])).convert('RGB')
        self.choose_colours('handheld')
        self.choose_scale(3)
        png = self.save(f'{item(2)} [data-save-png]', safe_name(entries[2])[:-4] + '.png')
        self.assertTrue(png == native_png(sample, 2, 3), 'the card\'s 3x PNG is not the core\'s')
        self.assertTrue(Image.open(io.BytesIO(png)).convert('RGB').tobytes() ==
                        bmp.resize((480, 480), Image.NEAREST).tobytes(), 'the card\'s 3x PNG differs from the BMP')
        self.browser.click(f'{item(2)} [data-view]')
        self.wait_for('document.getElementById("view").open', 'the view')
        self.browser.js('(() => { document.getElementById("png-scale").value = "4"; return true; })()')
        png = self.save('#view [data-view-save-png]', safe_name(entries[2])[:-4] + '.png')
        self.assertTrue(png == native_png(sample, 2, 4), 'the view\'s PNG is not at its own scale')
        self.browser.js('(() => { document.getElementById("view").close(); return true; })()')
        self.wait_for('!document.getElementById("view").open', 'the view to close')
        self.choose_scale(1)
        self.check_zip_of_pngs(sample, entries, 'black-on-white', compared={0, 1, 2}, scale=8)
        self.choose_colours('handheld')
        self.check_svgs(sample, entries)

    def check_svgs(self, sample, entries):
        """The cards' SVGs in each choice of colours, at 1x and at 4x, and the zips of SVGs,
        byte for byte the core's as made natively and framix-export's."""
        for colours in COLOURS:
            self.choose_colours(colours)
            for scale in (1, 4):
                self.choose_scale(scale)
                for entry in entries:
                    svg = self.save(f'{item(entry[0])} [data-save-svg]', safe_name(entry)[:-4] + '.svg')
                    self.assertTrue(svg == native_png(sample, entry[0], scale, colours, 'svg'),
                                    f'the SVG of picture {entry[0]} at {scale}x in {colours} is not the core\'s')
            self.check_zip_of_pngs(sample, entries, colours, scale=4, format='svg')
        self.choose_scale(1)
        self.choose_colours('handheld')

    def check_view_by_keyboard(self):
        """The sample's view opened by keyboard on the first picture and stepped with the arrow
        keys to the last and back, and past either end: the focus always on something in the view
        that acts, never on a disabled arrow or the page's body, also when the focused arrow is
        the one that the step disables; Escape closes it onto the picture shown."""
        sample = fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        self.open_page()
        self.choose(sample)
        self.go_to(0)
        acts = ('(() => { const at = document.activeElement; return at !== document.body && !at.disabled && '
                'document.getElementById("view").contains(at); })()')
        self.browser.keys(Keys.ENTER)
        self.wait_for('document.getElementById("view").open', 'the view')

        def showing(index):
            self.wait_for('document.getElementById("view-entry").textContent.replace(/\\s+/g, " ")'
                          f'.includes({json.dumps(entry_text(entries[index]))})', f'picture {index} in the view')
            self.assertTrue(self.browser.js(acts), f'the focus at picture {index}: '
                            + self.browser.js('document.activeElement.outerHTML.slice(0, 80)'))

        showing(0)
        last = len(entries) - 1
        for key, index in ([(Keys.ARROW_LEFT, 0)] + [(Keys.ARROW_RIGHT, i) for i in range(1, last + 1)] +
                           [(Keys.ARROW_RIGHT, last)] + [(Keys.ARROW_LEFT, i) for i in range(last - 1, -1, -1)]):
            self.browser.keys(key)
            showing(index)
        # → pressed as a button onto the last picture, which disables it. Firefox's automation
        # presses no button with a key (its events reach the button, which does nothing): the
        # button is clicked where it has the focus.
        self.browser.keys(*[Keys.ARROW_RIGHT] * (last - 1))
        showing(last - 1)
        self.browser.js('document.querySelector("#view [data-next]").focus()')
        self.browser.click('#view [data-next]')
        showing(last)
        self.browser.keys(Keys.ARROW_LEFT)
        showing(last - 1)
        self.browser.keys(Keys.ESCAPE)
        self.wait_for('!document.getElementById("view").open', 'Escape to close the view')
        self.wait_for(f'document.activeElement === document.querySelector({json.dumps(item(last - 1))})',
                      'the focus back on the card of the picture shown')
        # Space opens the view as Enter does.
        self.browser.keys(Keys.SPACE)
        showing(last - 1)
        self.browser.keys(Keys.ESCAPE)
        self.wait_for('!document.getElementById("view").open', 'Escape to close the view')

    def check_list_by_keyboard(self, tab=True):
        """The sample's list as one widget: Tab enters it at one card, whose own buttons follow
        and then Tab leaves the list (`tab`: where the browser's automation moves the focus with
        Tab); the arrow keys, Page Up and Down, Home and End move from the first card to the last
        and back, and stop at either end, the card with the focus the list's one stop for Tab;
        each card's name says which picture it is."""
        sample = fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        self.open_page()
        self.choose(sample)
        focused = ('(() => { const at = document.activeElement; const card = at.closest("[data-picture]"); '
                   'return [card ? card.dataset.picture : null, at === card ? "card" : at.getAttribute("aria-label") '
                   '|| at.textContent]; })()')
        last = len(entries) - 1
        if tab:
            self.browser.js('document.querySelector("#go-to").form.querySelector("button").focus()')
            walk = [['0', 'card'], ['0', 'View picture 0 larger'], ['0', 'Select picture 0'],
                    ['0', f'Save {safe_name(entries[0])}'],
                    ['0', f'Save {safe_name(entries[0])[:-4]}.png'],
                    ['0', f'Save {safe_name(entries[0])[:-4]}.svg']]
            for expected in walk:
                self.browser.keys(Keys.TAB)
                self.assertEqual(self.browser.js(focused), expected)
            self.browser.keys(Keys.TAB)
            self.assertIsNone(self.browser.js(focused)[0], 'Tab stays in the list')
        self.go_to(0)
        walk = ([(Keys.ARROW_LEFT, 0), (Keys.ARROW_UP, 0), (Keys.HOME, 0)] +
                [(Keys.ARROW_RIGHT, i) for i in range(1, last + 1)] + [(Keys.ARROW_RIGHT, last), (Keys.END, last),
                                                                        (Keys.ARROW_DOWN, last), (Keys.HOME, 0),
                                                                        (Keys.END, last)] +
                [(Keys.ARROW_LEFT, i) for i in range(last - 1, -1, -1)] +
                # A page from near either end goes no further than that end.
                [(Keys.ARROW_RIGHT, 1), (Keys.PAGE_UP, 0), (Keys.END, last), (Keys.ARROW_LEFT, last - 1),
                 (Keys.PAGE_DOWN, last)])
        stops = ('[...document.querySelectorAll("#pictures [data-picture]")]'
                 '.filter(card => card.tabIndex === 0).map(card => card.dataset.picture)')
        for key, index in walk:
            self.browser.keys(key)
            self.assertEqual(self.browser.js(focused), [str(index), 'card'])
            self.assertEqual(self.browser.js(stops), [str(index)], f'the stop for Tab at {index}')
            width, height = entries[index][2:4]
            self.assertEqual(self.browser.js('document.activeElement.getAttribute("aria-label")'),
                             f'{index + 1} of {last + 1}: picture {index}, {shown_name(entries[index][4])}, '
                             f'{width} × {height}')
        # Tab from the card reached by the keys goes on to that card's own buttons.
        if tab:
            self.browser.keys(Keys.END, Keys.TAB)
            self.assertEqual(self.browser.js(focused), [str(last), f'View picture {last} larger'])
            self.assertEqual(self.browser.js('[...document.querySelectorAll("#pictures [tabindex=\'0\']")]'
                                             '.map(e => e.closest("[data-picture]").dataset.picture)'),
                             [str(last)] * 6)

    def note(self):
        """The note on the file as a whole ('' for none), read from the live region that says it:
        a region there and shown before any file is chosen, so that what comes into it is read out."""
        live, text = self.browser.js('(() => { const note = document.getElementById("note"); return ['
                                     'note.getAttribute("role") === "status" && note.getAttribute("aria-live") === '
                                     '"polite" && !note.hidden && getComputedStyle(note).display !== "none", '
                                     'note.textContent]; })()')
        self.assertTrue(live, 'the note in a live region')
        return text

    def captured_save(self, selector, name):
        """What the page saves as `name` when `selector` is clicked, taken from the Blob it hands
        to the browser (where the browser's automation cannot steer downloads)."""
        self.browser.js('''(() => {
            window.captured = null;
            const made = URL.createObjectURL;
            const blobs = new Map();
            URL.createObjectURL = (blob) => { const url = made(blob); blobs.set(url, blob); return url; };
            HTMLAnchorElement.prototype.click = function () {
                const reader = new FileReader();
                const name = this.download;
                reader.onload = () => { window.captured = [name, reader.result.slice(reader.result.indexOf(',') + 1)]; };
                reader.readAsDataURL(blobs.get(this.href));
            };
            return true;
        })()''')
        self.browser.click(selector)
        saved, data = self.wait_for('window.captured', f'{name} to be saved')
        self.assertEqual(saved, name)
        return base64.b64decode(data)

    def check_view_on_screen(self):
        """In a small window, zoomed to 6x, the view's bar and saves are on screen, with its zoom
        and place shown; in a large one, zoomed until the picture overflows only downwards, ←
        and → step still; a click beside the dialog closes it."""
        sample = fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        outside = ('[...document.querySelectorAll("#view button, #view select")].filter((c) => !c.hidden)'
                   '.filter((c) => { const r = c.getBoundingClientRect(); return r.top < 0 || r.bottom > innerHeight || '
                   'r.left < 0 || r.right > innerWidth; }).map((c) => c.textContent)')
        overflows = ('(() => { const area = document.querySelector(".view-picture"); return '
                     '[area.scrollWidth > area.clientWidth, area.scrollHeight > area.clientHeight]; })()')
        scale = 'Number(document.getElementById("view-image").dataset.scale)'
        try:
            self.open_page()
            self.choose(sample)
            for width, height in [(390, 700), (1280, 800)]:
                self.browser.viewport(width, height)
                self.go_to(1)
                self.browser.click(f'{item(1)} [data-view]')
                self.wait_for('document.getElementById("view").open && '
                              'document.getElementById("view-image").naturalWidth > 0', 'the view')
                where = f'{width} x {height}'
                if width < 500:
                    while self.browser.js(scale) < 6:
                        self.browser.keys('+')
                    self.assertEqual(self.browser.js('[document.getElementById("view-place").textContent, '
                                                     'document.getElementById("view-zoom").textContent]'),
                                     ['2 of 4', '6\u00d7'], where)
                    self.assertEqual(self.browser.js(outside), [], where)
                else:
                    while self.browser.js(overflows) != [False, True]:
                        self.assertFalse(self.browser.js(overflows)[0], where)
                        self.browser.keys('+')
                    self.assertEqual(self.browser.js(outside), [], where)
                    self.browser.keys(Keys.ARROW_RIGHT)
                    self.wait_for('document.getElementById("view-place").textContent === "3 of 4"', '\u2192 to step')
                    self.assertIn(entry_text(entries[2]),
                                  self.browser.js('document.getElementById("view-entry").textContent.replace(/\\s+/g, " ")'))
                self.browser.js('(() => { document.getElementById("view").dispatchEvent(new MouseEvent("click", '
                                '{bubbles: true, clientX: 2, clientY: 2})); return true; })()')
                self.wait_for('!document.getElementById("view").open', f'{where}: a click beside the view to close it')
        finally:
            self.browser.viewport(None, None)

    def check_saved_names_kept(self):
        """The names that browsers change in a download (a joiner, a no-break space, a run of
        blanks, '%', '~') are left out of the core's file names already: the file arrives under
        the name the page says it saved."""
        cases = name_cases()
        self.open_page()
        self.choose(fixture('table.PDB'))
        kept = ['a family joined by zero-width joiners', 'a joiner between two letters',
                'a no-break space and a run of blanks', 'a per cent sign and a tilde']
        for index, case in enumerate(cases):
            if case['what'] not in kept:
                continue
            name = case['file_english'].decode()
            self.go_to(index)
            self.save(f'{item(index)} [data-save]', name)
            self.wait_for(f'document.getElementById("status").textContent === {json.dumps("Saved " + name)}',
                          f'the word of {name}')

    def check_several_databases(self):
        """Several files chosen at once: each under its own heading, the console's, with what it
        holds; the first with pictures to save open, one directory open at a time, under its
        heading; one zip of them all, of BMPs and of PNGs, a folder for each database that has
        pictures, named after it, two of one name apart, each entry the console's BMP or the
        core's PNG; then one file alone again."""
        other = os.path.join(WORK, 'other')
        os.makedirs(other, exist_ok=True)
        # Two databases of one name, from two folders; the second of ten records, of which nine
        # save as BMP and eight as PNG.
        shutil.copy(fixture('ten.PDB'), os.path.join(other, 'VeskPics.PDB'))
        # First a database of no pictures, which is not the one opened and which the zip leaves out.
        files = [fixture('empty.PDB'), fixture('VeskPics.PDB'), fixture('names.PDB'), os.path.join(other, 'VeskPics.PDB'),
                 fixture('photo.jpg')]
        self.open_page()
        self.browser.choose_all(files)
        databases = 'document.querySelectorAll("#database-list > li")'
        self.wait_for(f'{databases}.length === 5 && !document.getElementById("directory").hidden && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy") && '
                      '!document.querySelector("[data-save-databases]").disabled', 'every file listed')
        self.assertEqual(self.browser.js('document.getElementById("chosen").textContent'), 'Chosen: 5 files')
        shown = self.browser.js(f'[...{databases}].map((item) => [item.querySelector("h2").textContent, '
                                'item.querySelector("h2 + p").textContent, '
                                'item.querySelector("[data-open-database]")?.getAttribute("aria-expanded"), '
                                'item.contains(document.getElementById("directory"))])')
        directories = [console_directory(path) for path in files]
        for (heading, summary, expanded, holds), (console_heading, entries), path in zip(shown, directories, files):
            self.assertEqual(collapse(heading), console_heading, path)
            saving = [entry for entry in entries if not refusal_of(entry)]
            if path.endswith('.jpg'):
                self.assertTrue(summary.startswith('This file is not a picture database: '), summary)
            elif not saving:
                self.assertEqual(summary, 'No picture in it can be saved.')
            else:
                self.assertTrue(summary.startswith(f'{len(saving)} pictures to save.'), summary)
            # The first that has pictures to save is open; the others are closed.
            self.assertEqual((expanded, holds), ('true', True) if path == files[1] else ('false', False), path)
        self.assertFalse(self.browser.js('document.getElementById("heading").offsetParent'))
        self.assertEqual([int(card[0]) for card in self.items()], [entry[0] for entry in directories[1][1]])
        # Another opened: the one open before closes, the focus stays where it was pressed.
        toggle = '#database-list > li:nth-child(%d) [data-open-database]'
        self.browser.click(toggle % 3)
        self.wait_for('document.querySelector("#database-list > li:nth-child(3)").contains(document.getElementById("pictures")) && '
                      '!document.getElementById("directory").hidden && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy")', 'the third directory')
        self.assertEqual([int(card[0]) for card in self.items()], [entry[0] for entry in directories[2][1]])
        self.assertEqual(self.browser.js(f'[...document.querySelectorAll("[data-open-database]")].map((b) => '
                                         'b.getAttribute("aria-expanded"))'), ['false', 'false', 'true', 'false', 'false'])
        # Closed again: no directory, and the focus on the button that closed it (clicked where
        # it has the focus: Firefox's automation presses no button with a key).
        self.browser.js(f'document.querySelector("{toggle % 3}").focus()')
        self.browser.click(toggle % 3)
        self.wait_for('document.getElementById("directory").hidden', 'the directory to close')
        self.assertEqual(self.browser.js('document.activeElement.getAttribute("aria-label")'),
                         'Show the directory of names.PDB')
        # The zip of them all, a folder for each database with pictures, none for the photo. Its
        # worker goes once it is made, as the listing's did.
        self.browser.js('''(() => {
            window.workers = new Set();
            const start = window.Worker, terminate = Worker.prototype.terminate;
            window.Worker = function (...given) { const worker = new start(...given); workers.add(worker); return worker; };
            start.prototype.terminate = function () { workers.delete(this); terminate.call(this); };
            return true;
        })()''')
        label = 'document.querySelector("[data-save-databases]").textContent'
        self.assertEqual(self.browser.js(label), 'Save the pictures of 3 databases (.zip)')
        self.choose_colours('black-on-white')
        self.choose_scale(2)
        # Each entry numbered to the width of its database's record count, however few save:
        # the zips of PNGs and of SVGs (at the scale chosen, and named apart) leave out the 0 x 0
        # pictures that the zip of BMPs holds.
        for button, format, name in [('save-databases', None, 'databases.zip'),
                                     ('save-databases-png', 'png', 'databases-png.zip'),
                                     ('save-databases-svg', 'svg', 'databases-svg.zip')]:
            if self.browser.download_folder() is None:
                data = self.captured_save(f'#{button}', name)
            else:
                data = self.save(f'#{button}', name)
            archive = zipfile.ZipFile(io.BytesIO(data))
            expected = {}
            for folder, path, (_, entries) in [('VeskPics', files[1], directories[1]),
                                               ('names', files[2], directories[2]),
                                               ('VeskPics (2)', files[3], directories[3])]:
                width = len(str(len(entries)))
                for entry in entries:
                    if format and entry[2] > 0 and entry[3] > 0:
                        expected[f'{folder}/{entry[0]:0{width}d}-{safe_name(entry)[:-4]}.{format}'] = (path, entry[0])
                    elif not format and not refusal_of(entry):
                        expected[f'{folder}/{entry[0]:0{width}d}-{safe_name(entry)}'] = (path, entry[0])
            self.assertEqual(sorted(archive.namelist()), sorted(expected), button)
            self.assert_as_exported(data, files,
                                    ['--format', format, '--scale', '2', '--colours', 'black-on-white'] if format else [])
            for entry_name, (path, index) in expected.items():
                made = native_png(path, index, 2, 'black-on-white', format) if format else console_export(path, index)[0]
                self.assertTrue(archive.read(entry_name) == made, entry_name)
            self.wait_for(f'document.getElementById("status").textContent === '
                          f'"Saved {name} ({len(expected)} pictures of 3 databases)"', 'the word of what was saved')
            self.assertEqual(self.browser.js('document.activeElement.id'), button)
            self.assertEqual(self.browser.js('workers.size'), 0)
        self.choose_colours('handheld')
        self.choose_scale(1)
        # One file alone again: no list of databases, the directory under its own heading, and
        # once it is listed the word of the zip made before is gone, for the word of the list.
        self.choose(fixture('VeskPics.PDB'))
        self.assertEqual(self.browser.js('document.getElementById("status").textContent'), '4 pictures listed')
        self.assertTrue(self.browser.js('document.getElementById("databases").hidden'))
        self.assertEqual(self.browser.js('document.getElementById("chosen").textContent'), 'Chosen: VeskPics.PDB')
        self.assertTrue(self.browser.js('document.getElementById("heading").offsetParent !== null'))
        self.assertEqual([int(card[0]) for card in self.items()], [entry[0] for entry in directories[1][1]])
        # A chooser closed with no file chosen leaves the page as it was.
        self.browser.js('document.getElementById("database").dispatchEvent(new Event("change"))')
        self.assertEqual(self.browser.js('document.getElementById("chosen").textContent'), 'Chosen: VeskPics.PDB')
        self.assertEqual([int(card[0]) for card in self.items()], [entry[0] for entry in directories[1][1]])

    def check_databases_changed(self, change):
        """Two databases listed, then one `change`d on disk: the zip of them all is not made, the
        page says which file can no longer be read, and nothing is saved."""
        changing = os.path.join(WORK, 'changing', 'VeskPics.PDB')
        os.makedirs(os.path.dirname(changing), exist_ok=True)
        shutil.copy(fixture('VeskPics.PDB'), changing)
        self.open_page()
        self.browser.choose_all([fixture('names.PDB'), changing])
        self.wait_for('document.querySelectorAll("#database-list > li").length === 2 && '
                      '!document.querySelector("[data-save-databases]").disabled', 'two files listed')
        change(changing)
        folder = self.browser.download_folder()
        self.browser.click('[data-save-databases]')
        self.wait_for('document.getElementById("status").getAttribute("role") === "alert"', 'the word that no zip is made')
        self.assertTrue(self.browser.js('document.getElementById("status").textContent')
                        .startswith("Error! - Can't read file VeskPics.PDB: "))
        self.assertFalse(self.browser.js('document.querySelector("[data-save-databases]").disabled'))
        self.assertEqual(os.listdir(folder), [])

    def check_zips_of_what_is_shown(self, shift_click):
        """The sample: "Save every picture" saves what the filter shows and says how many; the
        boxes select pictures, Shift (`shift_click(selector)`) a range of them, one box all those
        shown, and the selection saves as one zip; each entry the console's BMP."""
        sample = fixture('VeskPics.PDB')
        entries = self.check_directory(sample)
        label = 'document.querySelector("[data-save-all]").textContent'
        self.assertEqual(self.browser.js(label), 'Save all 4 pictures (.zip)')
        self.browser.js('(() => { const box = document.querySelector("input[type=search]"); box.value = "e"; '
                        'box.dispatchEvent(new Event("input")); return true; })()')
        self.assertEqual(self.browser.js(label), 'Save the 3 pictures shown (.zip)')
        self.check_zip(sample, entries, held={0, 1, 2})
        self.wait_for('document.getElementById("status").textContent === "Saved VeskPics.zip (3 pictures)"',
                      'the word of what was saved')
        # Select all selects those shown, and only those.
        selected = 'document.querySelector("[data-save-selected]")'
        self.assertTrue(self.browser.js(f'{selected}.hidden'))
        self.browser.click('[data-select-all]')
        self.assertEqual(self.browser.js(f'{selected}.textContent'), 'Save the 3 selected (.zip)')
        self.browser.click('[data-select-all]')
        self.assertTrue(self.browser.js(f'{selected}.hidden'))
        self.browser.js('(() => { const box = document.querySelector("input[type=search]"); box.value = ""; '
                        'box.dispatchEvent(new Event("input")); return true; })()')
        # 3, then with Shift 1 to 3, then 2 cleared: 1 and 3.
        self.browser.click(f'{item(3)} [data-select]')
        shift_click(f'{item(1)} [data-select]')
        self.assertEqual(self.browser.js(f'{selected}.textContent'), 'Save the 3 selected (.zip)')
        self.assertTrue(self.browser.js('document.querySelector("[data-select-all]").indeterminate'))
        self.browser.click(f'{item(2)} [data-select]')
        boxes = '[...document.querySelectorAll("#pictures [data-select]")].map(b => b.checked)'
        self.assertEqual(self.browser.js(boxes), [False, True, False, True])
        # A box ticked without Shift is that box alone, wherever the last one was.
        self.browser.click(f'{item(0)} [data-select]')
        self.assertEqual(self.browser.js(boxes), [True, True, False, True])
        self.browser.click(f'{item(0)} [data-select]')
        self.check_zip(sample, entries, button='[data-save-selected]', held={1, 3})
        self.wait_for('document.getElementById("status").textContent === "Saved VeskPics.zip (2 pictures)"',
                      'the word of what was saved')

    def check_changed_after_listing(self, change):
        """windows.PDB listed, then `change`d on disk: no save, PNG, thumbnail or zip is made of
        what can no longer be read, and nothing says it was saved. The listing's last slices
        are kept, 8 MiB of them, and the first screen's thumbnails read the file's start again:
        pictures 150 and 151 (past 1 MiB) are read from the file once more."""
        changing = os.path.join(WORK, 'changing', 'changing.PDB')
        os.makedirs(os.path.dirname(changing), exist_ok=True)
        shutil.copy(fixture('windows.PDB'), changing)
        self.open_page()
        self.choose(changing)
        change(changing)
        # Every text the status takes, after the role it is said in.
        self.browser.js('(() => { const status = document.getElementById("status"); window.said = []; '
                        'new MutationObserver(() => said.push(`${status.getAttribute("role")} ${status.textContent}`))'
                        '.observe(status, {childList: true, characterData: true, subtree: true, attributes: true}); '
                        'return true; })()')
        alert = ("Error! - Can't read file changing.PDB: it has (been changed, moved or deleted|become shorter) "
                 'since it was chosen. Choose it again to read it as it is now.')
        said_alert = f'window.said.some((said) => new RegExp({json.dumps("^alert " + alert + "$")}).test(said))'
        folder = self.browser.download_folder()
        self.browser.click('[data-save-all]')
        # The zip has ended once its Save takes a click again: a thumbnail's word alone, which may
        # come first, says nothing of the zip.
        self.wait_for(f'{said_alert} && !document.getElementById("save-all").disabled',
                      'the word that the zip cannot be made', 'JSON.stringify(window.said)')
        self.browser.js('(window.said.length = 0, true)')
        self.go_to(150)
        self.wait_for(said_alert, 'the word that a thumbnail cannot be made')
        for selector in [f'{item(150)} [data-save]', f'{item(151)} [data-save-png]']:
            self.browser.click(selector)
            self.wait_for(f'!document.querySelector({json.dumps(selector)}).hasAttribute("aria-busy")',
                          f'the answer to {selector}')
        self.assertEqual([text for text in self.browser.js('window.said') if 'Saved' in text], [])
        status, role = self.browser.js('[document.getElementById("status").textContent, '
                                       'document.getElementById("status").getAttribute("role")]')
        self.assertRegex(status, f'^{alert}$')
        self.assertEqual(role, 'alert')
        self.assertTrue(self.browser.js('document.querySelector("[data-choose-again]").offsetParent !== null'))
        if folder:
            self.assertEqual(os.listdir(folder), [])
        self.assertEqual(self.browser.js(f'document.querySelectorAll(\'{item(150)} img, {item(151)} img\').length'), 0)
        self.assertEqual(len(self.items()), 1200)

    def assert_nothing_fetched(self):
        fetched = self.browser.js('performance.getEntriesByType("resource").map(e => e.name)')
        self.assertEqual([u for u in fetched if u.startswith(('http:', 'https:'))], [])


class PageTest(PageChecks, unittest.TestCase):
    """Everything, in Chromium."""
    start = Chromium

    def test_sample(self):
        sample = fixture('VeskPics.PDB')
        entries = self.check_directory(sample)
        self.assertRegex(self.page_text(), r'Framix \d+\.\d+')
        for entry in entries:
            self.check_thumbnail(sample, entry)
        self.browser.js('(() => { document.querySelector("[data-goto]").value = ""; document.activeElement.blur(); '
                        'window.scrollTo(0, 0); return true; })()')
        self.browser.driver.save_screenshot(SCREENSHOT)
        for entry in entries:
            self.check_save(sample, entry)
        self.check_zip(sample, entries)
        self.assert_nothing_fetched()

    def test_names_and_empty_picture(self):
        names = fixture('names.PDB')
        entries = self.check_directory(names)
        for entry, (_, _, _, images) in zip(entries, self.items()):
            if entry[2] * entry[3] == 0:
                self.assertEqual(images, 0)
            else:
                self.check_thumbnail(names, entry)
            self.check_save(names, entry)
        self.check_zip(names, entries)
        # No PNG or SVG of the 0 x 0 picture, on its card or in the zip of PNGs; its BMP saves.
        empty = next(e for e in entries if e[2] * e[3] == 0)[0]
        self.go_to(empty)
        self.assertEqual(self.browser.js(f'[...document.querySelectorAll({json.dumps(item(empty) + " button")})]'
                                         '.filter(b => b.hasAttributes() && [...b.attributes].some(a => a.name.startsWith("data-save")))'
                                         '.map(b => b.hasAttribute("data-save"))'), [True])
        self.check_zip_of_pngs(names, entries, 'handheld')
        # A tooltip is the whole of what it stands for, a name holding markup's characters too.
        self.go_to(4)
        tips = self.browser.js('[...document.querySelectorAll("#pictures [data-picture]")].map(card => '
                               '[card.dataset.picture, card.querySelector(".name").title, card.querySelector(".name").textContent, '
                               '...[...card.querySelectorAll("[data-save], [data-save-png], [data-save-svg]")].map(b => b.title === b.ariaLabel)])')
        self.assertIn('4', [tip[0] for tip in tips])
        for index, title, text, *buttons in tips:
            self.assertEqual(title, text, index)
            self.assertTrue(all(buttons), index)

    def test_table_of_names_in_each_code_page(self):
        """The table of names that every front end's tests read: what the page shows of each
        name, in its card and in its Save button's title, in the browser's language (English, so
        Windows-1252) and in Japanese, chosen once the directory is listed; the zip's entries
        are then named in Japanese too."""
        cases = name_cases()
        table = fixture('table.PDB')
        self.open_page()
        self.assertTrue(self.browser.js('navigator.language.startsWith("en")'), 'the browser speaks English')
        # The Names list is Automatic and the core's table, as the build wrote it into the page.
        options = self.browser.js('[...document.querySelectorAll("[data-names-encoding] option")]'
                                  '.map(o => [o.value, o.textContent])')
        self.assertEqual(options, [['0', 'Automatic'], *offered_code_pages()])
        self.choose(table)
        fields = 'e.querySelector(".name").textContent, e.querySelector("[data-save]").title'
        for language in ['english', 'japanese']:
            if language == 'japanese':
                self.browser.js('(() => { const choice = document.querySelector("[data-names-encoding]"); '
                                'choice.value = "932"; choice.dispatchEvent(new Event("change")); return true; })()')
                self.wait_for('document.querySelector("[data-picture=\\"3\\"] .name").textContent === "\u3075\u3058\u5c71"',
                              'the names in Japanese')
            shown = self.items(fields)
            self.assertEqual(len(shown), len(cases))
            for (index, name, save), case in zip(shown, cases):
                self.assertEqual(name, case[f'page_{language}'].decode(), f'{language}: {case["what"]}')
                self.assertEqual(save, 'Save ' + case[f'file_{language}'].decode(), f'{language}: {case["what"]}')
        archive = zipfile.ZipFile(io.BytesIO(self.save('[data-save-all]', 'table.zip')))
        self.assertEqual(sorted(archive.namelist()), sorted(case['zip_japanese'].decode() for case in cases))

    def test_saved_names_kept(self):
        self.check_saved_names_kept()

    def test_names_that_cannot_lie(self):
        """No invisible character of a name is shown, saved or zipped: what shows is what is
        saved. Windows' device names are no file names; a database's name follows the same rules."""
        lying = os.path.join(WORK, 'lying', 'aux\u202e.PDB')
        os.makedirs(os.path.dirname(lying), exist_ok=True)
        shutil.copy(fixture('names.PDB'), lying)
        _, entries = console_directory(lying)
        self.open_page()
        self.browser.choose(lying)
        self.wait_for('document.body.textContent.includes("Directory of file aux.PDB (") && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy")', 'the whole directory')
        text = self.browser.js('document.body.innerText')
        self.assertEqual([c for c in text if unicodedata.category(c) == 'Cf'], [])
        self.items()
        labels = self.browser.js('[...document.querySelectorAll("#pictures [data-save]")].map(b => b.ariaLabel)')
        for name in ['evilgnp.exe.bmp', 'softhyphen.bmp', 'CON_.bmp', 'nul_.txt.bmp', 'Com1_ .old.bmp']:
            self.assertIn(f'Save {name}', labels)
        for entry in entries:
            if safe_name(entry) in ['evilgnp.exe.bmp', 'CON_.bmp']:
                self.check_save(lying, entry)
        self.check_zip(lying, entries)
        self.assertIn('Saved aux_.zip', self.page_text())

    def test_file_that_is_no_picture_database(self):
        """A file that is no picture database, by its size or by its records, shows its heading
        and a note, its entries only when asked for, and no zip; a database whose records mostly
        do not fit as pictures is named by the type and creator of its header."""
        def code(data):
            return ''.join(chr(b) if 0x20 <= b < 0x7f else f'\\x{b:02x}' for b in data)

        def unfit(name, count):
            with open(fixture(name), 'rb') as f:
                header = f.read(68)[60:]
            return (f'This file does not look like a picture database: {count} of its {count} records do not fit as '
                    'pictures (their sizes cannot be, or their rows would lie past the end of the file). Its header '
                    f'names the type “{code(header[:4])}” and the creator “{code(header[4:])}”.')

        not_one = 'This file is not a picture database: '
        kinds = os.path.join(WORK, 'kinds')
        os.makedirs(kinds, exist_ok=True)
        for name, start, size in [('empty.PDB', b'', 0), ('drawing.png', b'\x89PNG\r\n\x1a\n', 5000),
                                  ('drawing.gif', b'GIF89a', 60), ('letter.pdf', b'%PDF-1.7\n', 90000),
                                  ('backup.zip', b'PK\x03\x04', 3000)]:
            with open(os.path.join(kinds, name), 'wb') as f:
                f.write((start + b'\x5a' * size)[:size])
        cases = [('notes.txt', not_one + 'it has 37 bytes, and a database\'s header alone takes 78.'),
                 ('photo.jpg', not_one + 'it is a JPEG picture.'),
                 ('claims.PDB', not_one + 'a list of its 32767 records would take 262214 bytes, and the file has 200.'),
                 ('addresses.PDB', unfit('addresses.PDB', 40)), ('archive.zip', not_one + 'it is a zip archive.'),
                 (os.path.join(kinds, 'empty.PDB'), 'This file is empty: it holds no pictures, nor anything else.'),
                 (os.path.join(kinds, 'drawing.png'), not_one + 'it is a PNG picture.'),
                 (os.path.join(kinds, 'drawing.gif'), not_one + 'it is a GIF picture.'),
                 (os.path.join(kinds, 'letter.pdf'), not_one + 'it is a PDF document.'),
                 (os.path.join(kinds, 'backup.zip'), not_one + 'it is a zip archive.')]
        self.assertIn('type “DATA” and the creator “addr”', cases[3][1])
        cards = 'document.querySelectorAll("#pictures [data-picture]").length'
        for name, said in cases:
            heading, entries = console_directory(fixture(name))
            self.open_page()
            self.choose(fixture(name))
            # A file that gives no record count is said to have none, never -1 or another below 0.
            if re.search(r'\( -\d+ records \)', heading):
                heading = heading[:heading.rindex(' (')]
                self.assertNotRegex(self.page_text(), r'-\d+ records')
            self.assertIn(heading, self.page_text())
            self.assertEqual(self.note(), said, name)
            self.assertEqual(self.browser.js(cards), 0, name)
            self.assertIsNone(self.browser.js('document.getElementById("save-all").offsetParent'), name)
            # Nothing to filter or go to either, until the entries are shown.
            self.assertIsNone(self.browser.js('document.getElementById("filter").offsetParent'), name)
            if not entries:
                self.assertIsNone(self.browser.js('document.querySelector("[data-show-entries]").offsetParent'), name)
                continue
            if name == 'addresses.PDB':
                self.assertEqual(self.axe_violations(), [], name)
            self.assertEqual(self.browser.js('document.querySelector("[data-show-entries]").textContent'),
                             f'Show its {len(entries)} entries')
            self.browser.click('[data-show-entries]')
            self.wait_for(f'document.activeElement === document.querySelector({json.dumps(item(0))})', 'the first entry')
            if name == 'addresses.PDB':
                self.assertEqual(self.axe_violations(), [], name)
            self.assertIsNotNone(self.browser.js('document.getElementById("filter").offsetParent'), name)
            # The list's first window, for the files of thousands of records.
            shown = self.items() if len(entries) < 300 else self.browser.js(
                '[...document.querySelectorAll("#pictures [data-picture]")].map(e => [e.dataset.picture, e.textContent, 0, 0])')
            self.assertGreater(len(shown), 0)
            self.assertEqual(self.browser.js('Number(document.getElementById("pictures").dataset.shown)'), len(entries))
            for (_, text, _, _), entry in zip(shown, entries):
                self.assertIn(entry_text(entry), collapse(text))
                if refusal_of(entry):
                    self.assertIn(refusal_of(entry), text)
            self.assertIsNone(self.browser.js('document.getElementById("save-all").offsetParent'), name)
        self.check_directory(fixture('VeskPics.PDB'))
        self.assertEqual(self.note(), '')
        self.assertIsNotNone(self.browser.js('document.getElementById("save-all").offsetParent'))

    def test_heard_as_well_as_seen(self):
        """The note on a file, and what "go to picture" says of what was typed, in live regions;
        each message of "go to picture" replaces the last, and a picture found clears it."""
        self.open_page()
        self.assertEqual(self.note(), '')
        damaged = fixture('damaged.PDB')
        _, entries = console_directory(damaged)
        self.choose(damaged)
        self.assertTrue(self.note().startswith('The file ends before the rows of picture 2:'))
        status = ('(() => { const status = document.getElementById("status"); return [status.getAttribute("role"), '
                  'status.getAttribute("aria-live"), status.textContent, document.getElementById("go-to").ariaInvalid]; })()')
        self.browser.js('document.getElementById("go-to").focus()')
        numbered = f'they are numbered 0 to {len(entries) - 1}.'
        for typed, said in [('abc', f'“abc” is not a picture\'s number: {numbered}'),
                            ('9', f'There is no picture 9: {numbered}'),
                            ('', f'Type the number of a picture: {numbered}')]:
            self.browser.js('(() => { document.getElementById("go-to").value = ""; return true; })()')
            self.browser.keys(*typed, Keys.ENTER)
            self.assertEqual(self.browser.js(status), ['alert', 'polite', said, 'true'], typed)
        self.browser.keys('2', Keys.ENTER)
        self.wait_for(f'document.activeElement === document.querySelector({json.dumps(item(2))})', 'picture 2')
        self.assertEqual(self.browser.js(status), ['status', 'polite', '', 'false'])
        # Another file: the note goes with the old one.
        self.choose(fixture('VeskPics.PDB'))
        self.assertEqual(self.note(), '')

    def test_controls_stay_inside_their_cards(self):
        """Long names wrap: nothing of a card lies outside it, at desktop and at phone width.
        Each save button shows the whole of its format, BMP or PNG, and its accessible name is
        the whole file name it saves."""
        outside = '''((card) => {
            const box = card.getBoundingClientRect();
            return [...card.querySelectorAll("button, input, .entry, .refusal")].filter((part) => {
                const r = part.getBoundingClientRect();
                return r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 ||
                       r.bottom > box.bottom + 0.5;
            }).map((part) => card.dataset.picture + ": " + part.textContent);
        })(document.querySelector(%s))'''
        shown = '''[...document.querySelector(%s).querySelectorAll("[data-save], [data-save-png], [data-save-svg]")].map((b) =>
            [b.innerText, b.scrollWidth <= b.clientWidth && b.scrollHeight <= b.clientHeight])'''
        driver = self.browser.driver
        try:
            for width in [1280, 390]:
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': width, 'height': 800, 'deviceScaleFactor': 1, 'mobile': width < 500})
                for name in ['names.PDB', 'refused.PDB', 'VeskPics.PDB']:
                    for entry in self.check_directory(fixture(name)):
                        self.go_to(entry[0])
                        where = f'{name}, picture {entry[0]} at {width} px'
                        self.assertEqual(self.browser.js(outside % json.dumps(item(entry[0]))), [], where)
                        saves = [] if refusal_of(entry) else [['BMP', True]]
                        if not refusal_of(entry) and entry[2] * entry[3] > 0:
                            saves += [['PNG', True], ['SVG', True]]
                        self.assertEqual(self.browser.js(shown % json.dumps(item(entry[0]))), saves, where)
                        names = [button.accessible_name for button in driver.find_elements(
                            By.CSS_SELECTOR, f'{item(entry[0])} [data-save], {item(entry[0])} [data-save-png], '
                                             f'{item(entry[0])} [data-save-svg]')]
                        bmp = safe_name(entry)
                        self.assertEqual(names, [f'Save {bmp}', f'Save {bmp[:-4]}.png', f'Save {bmp[:-4]}.svg'][:len(saves)],
                                         where)
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def test_refused_and_damaged(self):
        refused = fixture('refused.PDB')
        entries = self.check_directory(refused)
        # The messages expected of the page are those the console prints.
        for entry in entries[1:3]:
            self.assertEqual(console_export(refused, entry[0]), (None, refusal_of(entry)))
        for entry in entries[0], entries[3], entries[5]:
            self.check_thumbnail(refused, entry)
            self.check_save(refused, entry)
        self.check_zip(refused, entries)
        self.check_zip_of_pngs(refused, entries, 'black-on-white')
        # Picture 4 has no rows to miss; picture 5's first rows lie past the end, before 2^32.
        self.assertEqual(self.note(),
                         'The file ends before the rows of picture 5: what is missing shows as set bits (black), '
                         'in the thumbnails and in the saved files.')
        damaged = fixture('damaged.PDB')
        entries = self.check_directory(damaged)
        self.assertEqual(entries[3][2:4], (-1, -1))
        self.assertEqual(self.note(),
                         'The file ends before the rows of picture 2: what is missing shows as set bits (black), '
                         'in the thumbnails and in the saved files.')
        for entry in entries[:3]:
            self.check_thumbnail(damaged, entry)
            self.check_save(damaged, entry)
        # What is missing is set in the PNGs and SVGs too, the refused picture left out.
        self.check_zip_of_pngs(damaged, entries, 'black-on-transparent')
        self.check_zip_of_pngs(damaged, entries, 'handheld', format='svg')

    def test_empty_database(self):
        self.check_directory(fixture('empty.PDB'))
        self.assertEqual(self.items(), [])
        # Nothing to save: no "Save every picture" either.
        self.wait_for('!document.getElementById("pictures").hasAttribute("aria-busy")', 'the whole directory')
        self.assertTrue(self.browser.js('document.getElementById("save-all").hidden'))

    def test_large_picture_is_drawn_reduced_and_saves(self):
        """A picture above 16 megapixels is drawn from the core's reduced PNG, pixel for pixel as
        made natively (itself checked against a reduction of the BMP), in its thumbnail and in the
        large view, which says so; its BMP and PNG save whole."""
        large = fixture('large.PDB')
        entries = self.check_directory(large)
        reduced = Image.open(io.BytesIO(native_png(large, 0, 'reduced'))).convert('RGB')
        self.assertEqual(reduced.size, (154, 154))
        width, height, rgb, rendering, shown_width, shown_height = self.thumbnail(0)
        self.assertEqual((width, height), reduced.size)
        self.assertTrue(base64.b64decode(rgb) == reduced.tobytes(), 'pixels of the reduced thumbnail')
        self.assertLessEqual(max(shown_width, shown_height), 160)
        self.browser.click(f'{item(0)} [data-view]')
        self.wait_for('document.getElementById("view").open && document.getElementById("view-image").complete '
                      '&& document.getElementById("view-image").naturalWidth === 154 '
                      '&& document.getElementById("view-image").dataset.reduced === "true"', 'the reduced view')
        self.assertIn('Shown reduced, to 154 × 154 pixels', self.browser.js('document.getElementById("view-reduced").textContent'))
        self.assertFalse(self.browser.js('document.getElementById("view-reduced").hidden'))
        scale = self.browser.js('Number(document.getElementById("view-image").dataset.scale)')
        self.assertEqual(self.browser.js('document.getElementById("view-image").getBoundingClientRect().width'), 154 * scale)
        self.browser.js('(() => { document.getElementById("view").close(); return true; })()')
        # A reduced thumbnail of clear pixels and set ones, in the BMP's colours.
        sketch = fixture('sketch.PDB')
        self.check_directory(sketch)
        reduced = Image.open(io.BytesIO(native_png(sketch, 0, 'reduced'))).convert('RGB')
        self.assertEqual(len(reduced.getcolors()), 2)
        width, height, rgb, _, _, _ = self.thumbnail(0)
        self.assertEqual((width, height), reduced.size)
        self.assertTrue(base64.b64decode(rgb) == reduced.tobytes(), 'pixels of the sketch\'s reduced thumbnail')
        self.check_directory(large)
        self.check_save(large, entries[0])
        # Its PNG is the core's, made a row at a time as its BMP is.
        self.go_to(0)
        png = self.save(f'{item(0)} [data-save-png]', safe_name(entries[0])[:-4] + '.png')
        self.assertTrue(png == native_png(large, 0, 1), 'the large picture\'s PNG is not the core\'s')
        # Exactly 16 megapixels is within the limit: a thumbnail of the BMP, not reduced.
        self.go_to(1)
        drawn = f'document.querySelector({json.dumps(item(1) + " img")})'
        self.assertEqual(self.wait_for(f'{drawn} && {drawn}.complete && {drawn}.naturalWidth', 'the thumbnail'), 4000)
        self.assertNotIn('megapixels', self.items()[1][1])
        # Pictures above a mebibyte go into the zip deflated a piece at a time, as they are written.
        self.check_zip(large, entries)

    def test_reading_through_windows(self):
        windows = fixture('windows.PDB')
        entries = self.check_directory(windows)
        for index in across_slice_edges() + [0, len(entries) - 1]:
            self.check_thumbnail(windows, entries[index])
            self.check_save(windows, entries[index])
        # The zip reads the file ahead 8 MiB at a time, past the slices' edges and over again.
        self.check_zip(windows, entries, set(across_slice_edges() + list(range(0, len(entries), 40))))

    def test_database_past_3_gib(self):
        huge = fixture('huge.PDB')
        entries = self.check_directory(huge)
        self.assertEqual(len(entries), 3)
        for entry in entries:
            self.check_thumbnail(huge, entry)
            self.check_save(huge, entry)

    def test_reads_in_proportion(self):
        """Three small pictures far apart in a 3.75 GB file: the listing and each picture ask
        the browser for about what the core reads, not for a large slice at every seek."""
        huge = fixture('huge.PDB')
        self.open_page()
        self.wrap_worker('')
        self.choose(huge)
        for index in range(3):
            self.thumbnail(index)
        reads = self.browser.js('reads')
        listing = [read for kind, read in reads if kind in ("part", "directory")]
        self.assertLessEqual(sum(listing), 4 * 64 * 1024, reads)
        pictures = [read for kind, read in reads if kind == 'picture']
        self.assertEqual(len(pictures), 3, reads)
        for read in pictures:
            self.assertLessEqual(read, 2 * 64 * 1024, reads)

    def test_another_file_replaces_the_directory(self):
        self.open_page()
        self.choose(fixture('VeskPics.PDB'))
        self.choose(fixture('refused.PDB'))
        self.assertNotIn('VeskPics.PDB (', self.page_text())
        self.assertEqual(len(self.items()), 6)
        self.assertIn('Fine', self.page_text())
        self.assertNotIn('Checkerboard', self.page_text())

    def active(self):
        """The index of the picture whose card has the focus, or None."""
        return self.browser.js('document.activeElement && document.activeElement.dataset.picture !== undefined ? '
                               'Number(document.activeElement.dataset.picture) : null')

    def test_many_pictures_through_a_window(self):
        """32767 pictures: only the cards near the view are made, each says where it stands,
        and the keys, the filter and "go to picture" reach every one."""
        many = fixture('many.PDB')
        self.open_page()
        self.choose(many)
        self.assertIn('Directory of file many.PDB ( 32767 records )', self.page_text())
        cards = self.browser.js('document.querySelectorAll("#pictures [data-picture]").length')
        self.assertGreater(cards, 0)
        self.assertLess(cards, 200)
        first = self.browser.js('[...document.querySelector("#pictures [data-picture]").attributes]'
                                '.filter(a => a.name.startsWith("aria-")).map(a => [a.name, a.value])')
        self.assertEqual(dict(first), {'aria-rowindex': '1', 'aria-selected': 'false',
                                       'aria-label': '1 of 32767: picture 0, Picture 0, 16 × 16'})
        self.assertEqual(self.browser.js('document.getElementById("pictures").getAttribute("aria-rowcount")'), '32767')
        # One tab stop for the list, its first card until another takes the focus.
        self.assertEqual(self.browser.js('[...document.querySelectorAll("#pictures [data-picture]")]'
                                         '.filter(card => card.tabIndex === 0).map(card => card.dataset.picture)'), ['0'])
        # The keys.
        self.go_to(0)
        self.assertEqual(self.active(), 0)
        columns = self.browser.js('getComputedStyle(document.getElementById("pictures"))'
                                  '.gridTemplateColumns.split(" ").length')
        keys = ActionChains(self.browser.driver)
        for key, expected in [(Keys.ARROW_RIGHT, 1), (Keys.ARROW_DOWN, 1 + columns), (Keys.ARROW_LEFT, columns),
                              (Keys.ARROW_UP, 0), (Keys.END, 32766), (Keys.HOME, 0)]:
            keys.send_keys(key).perform()
            self.wait_for(f'document.activeElement.dataset.picture === "{expected}"', f'the focus on {expected}')
        keys.send_keys(Keys.PAGE_DOWN).perform()
        self.wait_for('Number(document.activeElement.dataset.picture) > 0', 'Page Down to move on')
        keys.send_keys(Keys.END).perform()
        self.wait_for('document.activeElement.dataset.picture === "32766"', 'the last picture')
        self.assertEqual(self.browser.js('document.activeElement.getAttribute("aria-rowindex")'), '32767')
        self.assertIn('Picture 32766', self.browser.js('document.activeElement.textContent'))
        # Go to picture.
        self.go_to(20000)
        self.assertEqual(self.active(), 20000)
        # Scrolled far from the card that is the list's stop for Tab, the focus elsewhere: the
        # list keeps one stop among the cards it makes, and the focus stays where it was.
        stops = ('[...document.querySelectorAll("#pictures [data-picture]")]'
                 '.filter(card => card.tabIndex === 0).map(card => card.dataset.picture)')
        self.browser.js('document.getElementById("filter").focus()')
        self.browser.js('window.scrollTo(0, 0)')
        self.wait_for('document.getElementById("pictures").dataset.window.startsWith("0-")', 'the list to follow')
        self.assertEqual(self.browser.js(stops), ['0'])
        self.assertEqual(self.browser.js('document.activeElement.id'), 'filter')
        # Scrolled far from the card with the focus, the list keeps one stop for Tab among the
        # cards it makes, and the focus on it, not on the page's body.
        self.go_to(20000)
        self.browser.js('window.scrollTo(0, 0)')
        self.wait_for('document.getElementById("pictures").dataset.window.startsWith("0-")', 'the list to follow')
        stops = self.browser.js('[...document.querySelectorAll("#pictures [data-picture]")]'
                                '.filter(card => card.tabIndex === 0).map(card => card.dataset.picture)')
        self.assertEqual(stops, ['0'])
        self.assertEqual(self.active(), 0)
        # The filter: only matching names, the heading as it was, each card's place among them.
        self.browser.js('(() => { const box = document.querySelector("input[type=search]"); box.value = "picture 3276"; '
                        'box.dispatchEvent(new Event("input")); return true; })()')
        shown = [int(card[0]) for card in self.items()]
        self.assertEqual(shown, [3276] + list(range(32760, 32767)))
        self.assertEqual(self.browser.js(f'document.querySelector({json.dumps(item(32766))}).getAttribute("aria-label")'),
                         '8 of 8: picture 32766, Picture 32766, 16 × 16')
        self.assertIn('Directory of file many.PDB ( 32767 records )', self.page_text())
        # Going to a picture the filter hides shows every picture again.
        self.go_to(5)
        self.assertEqual(self.active(), 5)
        self.assertEqual(self.browser.js('document.querySelector("input[type=search]").value'), '')

    def test_zip_shows_progress_and_cancels(self):
        many = fixture('many.PDB')
        self.open_page()
        # Each worker collects its garbage while every read of the file's stream waits (as it
        # may at any time): a read that nothing else holds would go with all that waits on it.
        # And each zip, once it has said how far it has come, waits at its next turn between two
        # pictures until the page's Cancel reaches the worker (or the worker is ended): what is
        # checked while the zip is made is then checked while it is made, however quick or slow
        # the machine, rather than racing the zip's end.
        self.browser.js('''(() => {
            const Started = Worker;
            window.Worker = function () {
                const collecting = 'const read = ReadableStreamBYOBReader.prototype.read; ' +
                    'ReadableStreamBYOBReader.prototype.read = function (view) { setTimeout(gc, 0); ' +
                    'return read.call(this, view); };';
                const holding = `{
                    let held = null;
                    const post = self.postMessage.bind(self);
                    self.postMessage = (message, transfer) => {
                        if (message.kind === 'progress' && held === null) held = [];
                        post(message, transfer);
                    };
                    const later = self.setTimeout.bind(self);
                    self.setTimeout = (callback, delay) => held ? held.push(callback) : later(callback, delay);
                    self.addEventListener('message', (event) => {
                        if (event.data.kind !== 'cancel' || !held) return;
                        for (const callback of held) later(callback, 0);
                        held = null;
                    });
                }`;
                const source = document.getElementById('worker-source').textContent;
                return new Started(URL.createObjectURL(new Blob([collecting, holding, source],
                                                                {type: 'text/javascript'})));
            };
            return true;
        })()''')
        self.browser.js('(() => { window.downloads = 0; const click = HTMLAnchorElement.prototype.click; '
                        'HTMLAnchorElement.prototype.click = function () { ++downloads; click.call(this); }; '
                        'return true; })()')
        self.choose(many)
        folder = self.browser.download_folder()
        # One picture selected, so that the zip of the selection is offered too.
        self.browser.click(f'{item(0)} [data-select]')
        # The zip of BMPs and the zip of PNGs alike.
        for save, button in ('[data-save-all]', 'save-all'), ('[data-save-all-png]', 'save-all-png'):
            self.browser.js('(() => { document.getElementById("status").textContent = ""; return true; })()')
            self.browser.click(save)
            self.wait_for('document.getElementById("zip-progress").value > 0', 'the zip\'s progress')
            self.assertEqual(self.browser.js('document.getElementById("zip-progress").max'), 32767)
            self.assertEqual(self.browser.js('document.getElementById("status").textContent'),
                             'Saving 32767 pictures%s into one zip…' % (' as PNG' if 'png' in save else ''))
            self.assertTrue(self.browser.js('document.querySelector("[data-save-all]").disabled && '
                                            'document.querySelector("[data-save-all-png]").disabled && '
                                            'document.querySelector("[data-save-selected]").disabled'))
            # Heard as well as seen: the progress has a name, and says how far it has come.
            progress = self.browser.driver.find_element(By.ID, 'zip-progress')
            self.assertEqual(progress.accessible_name, 'Saving every picture')
            self.assertRegex(progress.get_attribute('aria-valuetext'), r'^[1-9]\d* of 32767 pictures$')
            # And seen in words beside the bar, "N of M".
            count = self.browser.js('(() => { const count = document.querySelector("#zip-progress + .progress-count"); '
                                    'return [count.textContent, count.offsetParent !== null]; })()')
            self.assertRegex(count[0], r'^[1-9]\d* of 32767$')
            self.assertTrue(count[1])
            # Cancel has the focus while the zip is made, and gives it back to its Save once it stops.
            self.assertEqual(self.browser.js('document.activeElement.id'), 'cancel-zip')
            self.browser.click('[data-cancel]')
            self.wait_for('document.getElementById("status").textContent.includes("cancelled")', 'the zip to stop')
            self.assertTrue(self.browser.js('document.getElementById("zip-progress").hidden'))
            self.assertEqual(self.browser.js('document.activeElement.id'), button)
            self.assertFalse(self.browser.js('document.querySelector("[data-save-selected]").disabled'))
            self.assertEqual(self.browser.js('downloads'), 0)
            self.assertEqual(os.listdir(folder), [])
        # Another file after the large one shows at once, its own directory only.
        self.choose(fixture('VeskPics.PDB'))
        self.assertEqual([int(card[0]) for card in self.items()], [0, 1, 2, 3])
        # Another file dropped on the page while a zip is made: Cancel goes with the old
        # directory, and the focus to the file's chooser, not to the page's body.
        self.choose(many)
        self.browser.js('document.body.appendChild(Object.assign(document.createElement("input"), '
                        '{type: "file", id: "spare", hidden: true}))')
        self.browser.choose(fixture('VeskPics.PDB'), '#spare')
        self.browser.click('[data-save-all]')
        self.wait_for('document.getElementById("zip-progress").value > 0', 'the zip\'s progress')
        self.assertEqual(self.browser.js('document.activeElement.id'), 'cancel-zip')
        self.browser.js('''(() => {
            const moved = new DataTransfer();
            moved.items.add(document.getElementById('spare').files[0]);
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: moved, bubbles: true, cancelable: true}));
        })()''')
        self.wait_for('document.getElementById("heading").textContent.includes("VeskPics.PDB")', 'the dropped file')
        self.assertEqual(self.browser.js('document.activeElement.id'), 'database')
        self.assertEqual(self.browser.js('downloads'), 0)

    def test_view_by_keyboard(self):
        self.check_view_by_keyboard()

    def test_list_by_keyboard(self):
        self.check_list_by_keyboard()

    def test_several_databases(self):
        self.check_several_databases()
        self.check_databases_changed(rewritten)
        # Two files dropped on the page, as chosen.
        self.browser.js('document.body.appendChild(Object.assign(document.createElement("input"), '
                        '{type: "file", id: "spare", multiple: true, hidden: true}))')
        # The third changes on disk once chosen, and cannot be read: it says so, and the zip
        # of them all leaves it out.
        changed = os.path.join(WORK, 'changing', 'changed.PDB')
        shutil.copy(fixture('VeskPics.PDB'), changed)
        self.browser.choose_all([fixture('VeskPics.PDB'), fixture('names.PDB'), changed, fixture('sketch.PDB')], '#spare')
        rewritten(changed)
        self.browser.js('''(() => {
            const dropped = new DataTransfer();
            for (const file of document.getElementById('spare').files) dropped.items.add(file);
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true, cancelable: true}));
        })()''')
        self.wait_for('document.querySelectorAll("#database-list > li").length === 4 && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy") && '
                      '!document.querySelector("[data-save-databases]").disabled', 'four files listed')
        self.assertTrue(self.browser.js('document.querySelector("#database-list > li:nth-child(3) h2 + p").textContent')
                        .startswith("Error! - Can't read file changed.PDB: "))
        self.assertEqual(self.browser.js('document.querySelector("[data-save-databases]").textContent'),
                         'Save the pictures of 3 databases (.zip)')
        # A database of one picture is one to save.
        self.assertEqual(self.browser.js('document.querySelector("#database-list > li:nth-child(4) h2 + p").textContent'),
                         '1 picture to save.')
        self.assertEqual(self.axe_violations(), [])
        self.browser.choose_all([fixture('VeskPics.PDB'), fixture('names.PDB')])
        self.wait_for('document.querySelectorAll("#database-list > li").length === 2 && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy") && '
                      '!document.querySelector("[data-save-databases]").disabled', 'two files listed')
        self.wait_for(THUMBNAIL % item(3), 'the last thumbnail')
        self.browser.js('(() => { document.activeElement.blur(); window.scrollTo(0, 0); return true; })()')
        # The whole page, so that both headings show.
        width, height = self.browser.js('[document.documentElement.scrollWidth, document.documentElement.scrollHeight]')
        shot = self.browser.driver.execute_cdp_cmd('Page.captureScreenshot', {
            'captureBeyondViewport': True, 'clip': {'x': 0, 'y': 0, 'width': width, 'height': height, 'scale': 1}})
        with open(os.path.join(os.path.dirname(SCREENSHOT), 'databases.png'), 'wb') as f:
            f.write(base64.b64decode(shot['data']))
        # A directory opened while the others are still being listed stays open once they are.
        self.browser.choose_all([fixture('names.PDB'), fixture('VeskPics.PDB'), fixture('many.PDB'), fixture('many.PDB')])
        # What the status says meanwhile is taken as the click is made.
        said = self.wait_for('(() => { const open = document.querySelector("#database-list > li:nth-child(2) '
                             '[data-open-database]"); '
                             'if (!open || !document.querySelector("[data-save-databases]").disabled) return false; '
                             'const said = document.getElementById("status").textContent; open.click(); return [said]; })()',
                             'the second file listed, and the rest not yet')
        self.assertEqual(said, ['Reading 4 files…'])
        self.wait_for('!document.querySelector("[data-save-databases]").disabled', 'every file listed')
        self.assertEqual(self.browser.js('[...document.querySelectorAll("[data-open-database]")].map((b) => '
                                         'b.getAttribute("aria-expanded"))'), ['false', 'true', 'false', 'false'])
        # The zip of them all shows how far it has come, and Cancel stops it with nothing saved.
        self.browser.choose_all([fixture('many.PDB'), fixture('VeskPics.PDB')])
        # The directory opened first is listed whole, so that nothing it says comes after the zip's words.
        self.wait_for('document.querySelectorAll("#database-list > li").length === 2 && '
                      '!document.querySelector("[data-save-databases]").disabled && '
                      '!document.getElementById("directory").hidden && '
                      '!document.getElementById("pictures").hasAttribute("aria-busy")', 'two files listed')
        folder = self.browser.download_folder()
        self.browser.click('[data-save-databases]')
        self.wait_for('document.getElementById("databases-progress").value > 0', 'the zip\'s progress')
        self.assertEqual(self.browser.js('document.getElementById("status").textContent'),
                         'Saving the pictures of 2 databases into one zip…')
        progress = self.browser.driver.find_element(By.ID, 'databases-progress')
        self.assertEqual(progress.accessible_name, 'Saving the pictures of every database')
        self.assertEqual(self.browser.js('document.getElementById("databases-progress").max'), 32767 + 4)
        self.assertEqual(self.browser.js('document.activeElement.id'), 'cancel-databases')
        self.browser.click('[data-cancel-databases]')
        self.wait_for('document.getElementById("status").textContent === "The zip was cancelled; nothing was saved."',
                      'the zip to stop')
        self.assertEqual(self.browser.js('document.activeElement.id'), 'save-databases')
        self.assertTrue(self.browser.js('document.getElementById("databases-progress").hidden'))
        self.assertEqual(os.listdir(folder), [])

    def test_zips_of_what_is_shown(self):
        def shift_click(selector):
            control = self.browser.driver.find_element(By.CSS_SELECTOR, selector)
            ActionChains(self.browser.driver).key_down(Keys.SHIFT).click(control).key_up(Keys.SHIFT).perform()
        self.check_zips_of_what_is_shown(shift_click)

    def test_view_and_png(self):
        self.check_view_and_png()
        # Escape itself, as a user presses it, closes the view.
        self.browser.click(f'{item(2)} [data-view]')
        self.wait_for('document.getElementById("view").open && document.getElementById("view-image").complete '
                      '&& document.getElementById("view-image").naturalWidth > 0', 'the view')
        self.browser.driver.save_screenshot(os.path.join(os.path.dirname(SCREENSHOT), 'view.png'))
        ActionChains(self.browser.driver).send_keys(Keys.ESCAPE).perform()
        self.wait_for('!document.getElementById("view").open', 'Escape to close the view')
        self.wait_for(f'document.activeElement === document.querySelector({json.dumps(item(2) + " [data-view]")})',
                      'the focus back on the picture')

    def test_view_to_look_with(self):
        """The view zooms by whole steps past the fitted scale and back; a picture larger than its
        room pans with the arrow keys and by dragging, and one that fits steps with a swipe on
        touch; full screen comes and goes."""
        sample = fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        self.open_page()
        self.choose(sample)
        self.go_to(1)
        self.browser.click(f'{item(1)} [data-view]')
        self.wait_for('document.getElementById("view").open && document.getElementById("view-image").complete '
                      '&& document.getElementById("view-image").naturalWidth > 0', 'the view')
        state = ('(() => { const area = document.querySelector(".view-picture"); const image = '
                 'document.getElementById("view-image"); return [Number(image.dataset.scale), '
                 'image.getBoundingClientRect().width, area.scrollWidth > area.clientWidth, area.scrollLeft, '
                 'area.scrollTop, document.getElementById("view-entry").textContent.replace(/\\s+/g, " ")]; })()')
        fitted = self.browser.js(state)[0]
        self.browser.keys('+')
        self.assertEqual(self.browser.js(state)[:2], [fitted + 1, 160 * (fitted + 1)])
        # Zoomed in by the button until the picture is larger than its room.
        for step in range(fitted + 2, 2 * fitted + 10):
            self.browser.click('#view [data-zoom-in]')
            scale, width, panned, left, top, shown = self.browser.js(state)
            self.assertEqual([scale, width], [step, 160 * step])
            if panned:
                break
        self.assertTrue(panned, 'zoomed in, the picture stays within its room')
        for _ in range(3):
            self.browser.click('#view [data-zoom-in]')
        scale, width, panned, left, top, shown = self.browser.js(state)
        self.assertIn(entry_text(entries[1]), shown)
        # The arrow keys pan, and step no more.
        self.browser.keys(Keys.ARROW_RIGHT, Keys.ARROW_DOWN)
        moved = self.browser.js(state)
        self.assertGreater(moved[3], left)
        self.assertGreater(moved[4], top)
        self.assertIn(entry_text(entries[1]), moved[5])
        self.browser.keys(Keys.ARROW_LEFT)
        self.assertLess(self.browser.js(state)[3], moved[3])
        # Dragged 100 pixels leftwards a step at a time, the picture moves with the pointer all
        # the way: the browser does not take the image itself away to drop it somewhere.
        area = self.browser.driver.find_element(By.CSS_SELECTOR, '.view-picture')
        before = self.browser.js(state)[3]
        dragging = ActionChains(self.browser.driver).move_to_element(area).click_and_hold()
        for _ in range(5):
            dragging.move_by_offset(-20, 0)
        dragging.release().perform()
        self.assertAlmostEqual(self.browser.js(state)[3], before + 100, delta=1)
        # Released, the pointer moved on without a button pans no more.
        ActionChains(self.browser.driver).move_by_offset(60, 0).perform()
        self.assertAlmostEqual(self.browser.js(state)[3], before + 100, delta=1)
        # Zoomed back out, to the fitted scale and below it, down to 1.
        self.browser.keys(*['-'] * (scale - fitted + 1))
        self.assertEqual(self.browser.js(state)[0], fitted - 1)
        for _ in range(fitted + 2):
            self.browser.keys('-')
        self.assertEqual(self.browser.js(state)[0], 1)
        self.assertTrue(self.browser.js('document.querySelector("#view [data-zoom-out]").disabled'))
        self.assertNotEqual(self.browser.js('document.activeElement'), self.browser.js('document.body'))
        self.browser.keys(Keys.ARROW_RIGHT)
        self.wait_for('document.getElementById("view-entry").textContent.replace(/\\s+/g, " ")'
                      f'.includes({json.dumps(entry_text(entries[2]))})', 'the next picture')
        # A swipe leftwards to the next picture, rightwards back.
        driver = self.browser.driver
        box = self.browser.js('(() => { const r = document.querySelector(".view-picture").getBoundingClientRect(); '
                              'return [r.left + r.width / 2, r.top + r.height / 2]; })()')

        def swipe(by):
            x, y = box
            for kind, at in [('touchStart', x), ('touchMove', x + by / 2), ('touchMove', x + by), ('touchEnd', x + by)]:
                points = [] if kind == 'touchEnd' else [{'x': at, 'y': y}]
                driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': kind, 'touchPoints': points})

        try:
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True})
            swipe(-150)
            self.wait_for('document.getElementById("view-entry").textContent.replace(/\\s+/g, " ")'
                          f'.includes({json.dumps(entry_text(entries[3]))})', 'a swipe to the next picture')
            swipe(150)
            self.wait_for('document.getElementById("view-entry").textContent.replace(/\\s+/g, " ")'
                          f'.includes({json.dumps(entry_text(entries[2]))})', 'a swipe to the previous picture')
        finally:
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})
        self.browser.click('#view [data-zoom-in]')
        self.assertEqual(self.axe_violations(), [], 'the view zoomed')
        # Zoomed in as far as it goes: 32 times, the button disabled, the focus kept.
        self.browser.keys(*['+'] * 40)
        self.assertEqual(self.browser.js(state)[0], 32)
        self.assertTrue(self.browser.js('document.querySelector("#view [data-zoom-in]").disabled'))
        self.browser.keys('-')
        self.assertEqual(self.browser.js(state)[0], 31)
        self.browser.click('#view [data-full-screen]')
        self.wait_for('document.fullscreenElement === document.documentElement && '
                      'document.getElementById("view").open', 'full screen, the view in it')
        self.wait_for('document.querySelector("#view [data-full-screen]").textContent === "Leave full screen"',
                      'the way out of full screen')
        self.browser.click('#view [data-full-screen]')
        self.wait_for('document.fullscreenElement === null', 'full screen to end')
        self.browser.keys(Keys.ESCAPE)
        self.wait_for('!document.getElementById("view").open', 'Escape to close the view')

    def view_state(self):
        """The view's scale, its place and zoom as it shows them, its entry, and how far it is
        scrolled."""
        return self.browser.js('(() => { const area = document.querySelector(".view-picture"); return ['
                               'Number(document.getElementById("view-image").dataset.scale), '
                               'document.getElementById("view-place").textContent, '
                               'document.getElementById("view-zoom").textContent, '
                               'document.getElementById("view-entry").textContent.replace(/\\s+/g, " "), '
                               'area.scrollLeft, area.scrollTop]; })()')

    def touch(self, *steps):
        """Real touch, through the DevTools protocol: each step a kind and the fingers' points."""
        for kind, points in steps:
            self.browser.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
                'type': kind, 'touchPoints': [{'x': x, 'y': y, 'id': n} for n, (x, y) in enumerate(points)]})

    def accessible_texts(self):
        """Every name and value in the accessibility tree as Chromium gives it to a screen
        reader, with each node's role: what can be heard, where the page can be seen."""
        nodes = self.browser.driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
        return [(node.get('role', {}).get('value'), node.get('name', {}).get('value', ''),
                 {p['name']: p['value'].get('value') for p in node.get('properties', [])})
                for node in nodes if not node.get('ignored')]

    def test_view_in_the_hand(self):
        """On a phone with touch, zoomed to 6x, the view's bar and saves are all on screen, with
        its zoom and its place shown; two fingers spread apart zoom in about the picture and
        pinched together zoom out, a double tap zooms back to the fitted scale and in again,
        Ctrl+wheel zooms, none of them stepping to another picture. What it says of a save is in
        its own live region, heard while the page behind it is not. At 1280 x 800, zoomed until
        the picture overflows only downwards, the arrows pan up and down and step sideways; a
        click on the backdrop closes it."""
        driver = self.browser.driver
        sample = fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        try:
            driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': 390, 'height': 844, 'deviceScaleFactor': 1, 'mobile': True})
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': True})
            self.open_page()
            self.choose(sample)
            self.go_to(1)
            self.browser.click(f'{item(1)} [data-view]')
            self.wait_for('document.getElementById("view").open && document.getElementById("view-image").naturalWidth > 0',
                          'the view')
            fitted = self.view_state()[0]
            for _ in range(6 - fitted):
                self.browser.click('#view [data-zoom-in]')
            scale, place, zoom, shown, _, _ = self.view_state()
            self.assertEqual([scale, place, zoom], [6, '2 of 4', '6\u00d7'])
            self.assertIn(entry_text(entries[1]), shown)
            outside = self.browser.js('[...document.querySelectorAll("#view button, #view select")].filter((c) => '
                                      '!c.hidden).map((c) => [c.textContent, c.getBoundingClientRect()]).filter(([, r]) => '
                                      'r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth || '
                                      'r.bottom > document.getElementById("view").getBoundingClientRect().bottom)'
                                      '.map(([text]) => text)')
            self.assertEqual(outside, [], 'controls of the view off the screen')
            box = self.browser.js('(() => { const r = document.querySelector(".view-picture").getBoundingClientRect(); '
                                  'return [r.left + r.width / 2, r.top + r.height / 2]; })()')
            x, y = box
            # Spread apart to three times as far: three times the scale.
            self.touch(('touchStart', [(x - 20, y), (x + 20, y)]), ('touchMove', [(x - 40, y), (x + 40, y)]),
                       ('touchMove', [(x - 60, y), (x + 60, y)]), ('touchEnd', []))
            scale, place, zoom, shown, _, _ = self.view_state()
            self.assertEqual([scale, place, zoom], [18, '2 of 4', '18\u00d7'])
            self.assertIn(entry_text(entries[1]), shown)
            # Pinched together to a third: back to 6.
            self.touch(('touchStart', [(x - 60, y), (x + 60, y)]), ('touchMove', [(x - 20, y), (x + 20, y)]),
                       ('touchEnd', []))
            self.assertEqual(self.view_state()[:3], [6, '2 of 4', '6\u00d7'])
            # A double tap: to the fitted scale, and again to twice it.
            tap = [('touchStart', [(x, y)]), ('touchEnd', [])]
            self.touch(*tap, *tap)
            self.assertEqual(self.view_state()[:2], [fitted, '2 of 4'])
            self.touch(*tap, *tap)
            self.assertEqual(self.view_state()[:2], [2 * fitted, '2 of 4'])
            # Ctrl and the wheel, upwards: a step in; downwards: a step out.
            for delta, expected in [(-100, 2 * fitted + 1), (100, 2 * fitted)]:
                driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': 'mouseWheel', 'x': x, 'y': y, 'deltaX': 0,
                                                                    'deltaY': delta, 'modifiers': 2})
                self.wait_for(f'Number(document.getElementById("view-image").dataset.scale) === {expected}',
                              f'Ctrl+wheel to {expected}')
            # A save in the view is said in the view, and heard there.
            self.browser.click('#view [data-view-save]')
            said = f'Saved {safe_name(entries[1])}'
            self.wait_for(f'document.getElementById("view-status").textContent === {json.dumps(said)}', 'the word of the save')
            self.assertEqual(self.browser.js('document.getElementById("status").textContent'), '')
            self.assertIn(said, [name for _, name, _ in self.accessible_texts()])
            self.assertEqual(self.axe_violations(), [], 'the view on a phone, zoomed')
            self.browser.js('(() => { document.getElementById("view").close(); return true; })()')
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})
            driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})
            self.browser.click(f'{item(1)} [data-view]')
            self.wait_for('document.getElementById("view").open && document.getElementById("view-image").naturalWidth > 0',
                          'the view')
            overflows = ('(() => { const area = document.querySelector(".view-picture"); return '
                         '[area.scrollWidth > area.clientWidth, area.scrollHeight > area.clientHeight]; })()')
            while self.browser.js(overflows) != [False, True]:
                self.assertFalse(self.browser.js(overflows)[0], 'wider than the room before it is taller')
                self.browser.keys('+')
            # A step further, so that it overflows by more than the few pixels it may at first.
            self.browser.keys('+')
            self.assertEqual(self.browser.js(overflows), [False, True])
            top = self.view_state()[5]
            self.browser.keys(Keys.ARROW_DOWN)
            self.assertGreater(self.view_state()[5], top)
            self.browser.keys(Keys.ARROW_RIGHT)
            self.wait_for('document.getElementById("view-place").textContent === "3 of 4"', '→ to step')
            self.assertIn(entry_text(entries[2]), self.view_state()[3])
            self.browser.keys(Keys.ARROW_LEFT)
            self.wait_for('document.getElementById("view-place").textContent === "2 of 4"', '← to step back')
            # A click on the backdrop, outside the dialog.
            for kind in ['mousePressed', 'mouseReleased']:
                driver.execute_cdp_cmd('Input.dispatchMouseEvent', {'type': kind, 'x': 4, 'y': 4, 'button': 'left',
                                                                    'clickCount': 1})
            self.wait_for('!document.getElementById("view").open', 'a click on the backdrop to close the view')
            self.assertEqual(self.browser.js('document.activeElement.closest("[data-picture]").dataset.picture'), '1')
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def test_feedback_where_the_user_is(self):
        """A list done is said ("32767 pictures listed"); a save far down the list is said in the
        toast, on screen, moving no card; the filter and "go to picture" stay in reach; a filter
        that lets nothing through says so and offers no zip; what is said is in a live region that
        a screen reader hears."""
        many = fixture('many.PDB')
        self.open_page()
        self.choose(many)
        self.wait_for('document.getElementById("status").textContent === "32767 pictures listed"', 'the word of the list')
        self.assertEqual(self.browser.js('document.getElementById("status").getAttribute("role")'), 'status')
        self.assertIn('32767 pictures listed', [name for role, name, _ in self.accessible_texts()])
        self.go_to(5000)
        card = f'document.querySelector({json.dumps(item(5000))}).getBoundingClientRect().top'
        before = self.browser.js(card)
        self.browser.click(f'{item(5000)} [data-save]')
        self.wait_for('document.getElementById("status").textContent.startsWith("Saved ")', 'the word of the save')
        self.assertEqual(self.browser.js(card), before)
        for element in ['toast', 'filter', 'go-to', 'save-all']:
            self.assertTrue(self.browser.js(f'(() => {{ const r = document.getElementById("{element}").getBoundingClientRect(); '
                                            'return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight; })()'), element)
        # The card gone to is below the tools that stay, not under them.
        self.assertGreaterEqual(self.browser.js(card),
                                self.browser.js('document.getElementById("tools").getBoundingClientRect().bottom'))
        self.browser.js('(() => { const f = document.getElementById("filter"); f.value = "no such name"; '
                        'f.dispatchEvent(new Event("input")); return true; })()')
        self.wait_for('document.getElementById("status").textContent === '
                      '"No picture of the 32767 has \u201cno such name\u201d in its name."', 'the word of the filter')
        for save in ['save-all', 'save-all-png']:
            self.assertIsNone(self.browser.js(f'document.getElementById("{save}").offsetParent'), save)
        self.assertEqual(self.axe_violations(), [], 'a filter that lets nothing through')
        # A zip of the selection made meanwhile brings no zip of what is shown back with it.
        self.browser.js('(() => { const f = document.getElementById("filter"); f.value = "Picture 5000"; '
                        'f.dispatchEvent(new Event("input")); return true; })()')
        self.wait_for(f'document.querySelector({json.dumps(item(5000) + " [data-select]")}) !== null', 'picture 5000')
        self.browser.click(f'{item(5000)} [data-select]')
        self.browser.js('(() => { const f = document.getElementById("filter"); f.value = "no such name"; '
                        'f.dispatchEvent(new Event("input")); return true; })()')
        self.browser.click('[data-save-selected]')
        self.wait_for('document.getElementById("status").textContent.startsWith("Saved ")', 'the zip of the selection')
        for save in ['save-all', 'save-all-png']:
            self.assertIsNone(self.browser.js(f'document.getElementById("{save}").offsetParent'), save)
        self.browser.js('(() => { const f = document.getElementById("filter"); f.value = "Picture 1"; '
                        'f.dispatchEvent(new Event("input")); return true; })()')
        self.wait_for('document.getElementById("save-all").offsetParent !== null', 'the zip back')

    def test_a_grid_of_pictures(self):
        """The cards are a grid to a screen reader, a row each with its place, and a ticked card
        is selected; on a phone the grid has three cards a row."""
        driver = self.browser.driver
        self.check_directory(fixture('VeskPics.PDB'))
        self.browser.click(f'{item(2)} [data-select]')
        nodes = self.accessible_texts()
        grids = [name for role, name, _ in nodes if role == 'grid']
        rows = [(name, properties.get('selected')) for role, name, properties in nodes if role == 'row']
        self.assertEqual(grids, ['Pictures'])
        self.assertEqual([selected for _, selected in rows], [False, False, True, False])
        self.assertTrue(rows[2][0].startswith('3 of 4: picture 2'))
        self.assertEqual(self.browser.js('document.getElementById("pictures").getAttribute("aria-rowcount")'), '4')
        try:
            driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': 390, 'height': 844, 'deviceScaleFactor': 1, 'mobile': True})
            self.wait_for('getComputedStyle(document.getElementById("pictures")).gridTemplateColumns.split(" ").length === 3',
                          'three cards a row')
            tops = self.browser.js('[...document.querySelectorAll("#pictures [data-picture]")]'
                                   '.map((card) => card.getBoundingClientRect().top)')
            self.assertEqual(len(set(tops[:3])), 1)
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def test_first_visit(self):
        """Before a file, the one thing to do is the largest control, on the first screen, and no
        setting shows; once a file is listed the settings show, each with its label, and nothing
        says "No file chosen" beside the name chosen."""
        driver = self.browser.driver
        controls = ('[...document.querySelectorAll("button, select, input:not([type=file]), label.choose")]'
                    '.filter((c) => c.offsetParent !== null).map((c) => { const r = c.getBoundingClientRect(); '
                    'return [c.className || c.id || c.tagName, r.width * r.height, r.bottom]; })')
        try:
            for width, height, phone in [(1280, 800, False), (390, 844, True)]:
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': phone})
                driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': phone})
                self.open_page()
                where = f'{width} px'
                shown = self.browser.js(controls)
                largest = max(shown, key=lambda control: control[1])
                self.assertEqual(largest[0], 'choose', where)
                self.assertLessEqual(largest[2], height, where)
                self.assertIsNone(self.browser.js('document.getElementById("png-colours").offsetParent'), where)
                # The file input lies over the whole box, so that a tap anywhere on it chooses.
                self.assertEqual(self.browser.js('(() => { const box = document.querySelector(".choose")'
                                                 '.getBoundingClientRect(); return document.elementFromPoint('
                                                 'box.left + 5, box.bottom - 5).id; })()'), 'database', where)
                self.assertEqual(self.axe_violations(), [], f'{where}, the first visit')
                self.choose(fixture('VeskPics.PDB'))
                for control in ['png-colours', 'png-save-scale', 'names-encoding']:
                    label = self.browser.js(f'(() => {{ const l = document.querySelector("label[for={control}]"); '
                                            'return l && l.offsetParent !== null && l.getBoundingClientRect().width > 0; })()')
                    self.assertTrue(label, f'{where}: the label of {control}')
                self.assertEqual(self.browser.js('getComputedStyle(document.getElementById("database")).opacity'), '0')
                self.assertEqual(self.browser.js('document.getElementById("chosen").textContent'), 'Chosen: VeskPics.PDB')
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def test_go_to_picture_at_any_size(self):
        """"Go to picture" brings the card on screen with the focus, below the tools, at any
        size of window, also typed at once after the window changed its size (the list follows a
        resize only a frame later)."""
        driver = self.browser.driver
        self.open_page()
        self.choose(fixture('many.PDB'))
        on_screen = ('(() => { const card = document.activeElement; const r = card.getBoundingClientRect(); '
                     'return [card.dataset.picture, r.top >= document.getElementById("tools").getBoundingClientRect()'
                     '.bottom - 1 && r.bottom <= innerHeight + 1]; })()')
        try:
            for width, height in [(1400, 2400), (1280, 1024), (390, 844), (1000, 800)]:
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': False})
                for index in [62, 123, 30, 100, 181, 5000, 4990, 0]:
                    self.go_to(index)
                    # Once the list has followed the scroll, two frames on.
                    self.browser.js('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))')
                    self.assertEqual(self.browser.js(on_screen), [str(index), True], f'{index} at {width} x {height}')
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})

    def axe_violations(self):
        """axe-core's violations on the page as it stands: each rule's id and the first nodes."""
        with open(AXE) as f:
            source = f.read()
        return self.browser.driver.execute_async_script(source + '''
            const done = arguments[arguments.length - 1];
            window.axe.run(document, {resultTypes: ['violations']}).then(
                (results) => done(results.violations.map((v) => [v.id, v.nodes.slice(0, 3).map((n) => n.target.join(' '))])),
                (error) => done([['axe failed', String(error)]]));''')

    def test_accessibility(self):
        """No violation axe-core finds, in light and dark, at desktop and phone size, with the
        large view open; on a database with a refusal and a note."""
        driver = self.browser.driver
        damaged = fixture('damaged.PDB')
        try:
            for scheme in ['light', 'dark']:
                driver.execute_cdp_cmd('Emulation.setEmulatedMedia',
                                       {'features': [{'name': 'prefers-color-scheme', 'value': scheme}]})
                for width, height, phone in [(1000, 800, False), (390, 844, True)]:
                    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                           {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': phone})
                    driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': phone})
                    self.check_directory(damaged)
                    self.thumbnail(0)
                    where = f'{scheme}, {width} px'
                    self.assertEqual(self.axe_violations(), [], where)
                    if phone:
                        self.assertLessEqual(self.browser.js('document.documentElement.scrollWidth'), width, where)
                        small = self.browser.js('[...document.querySelectorAll("button, input, select")]'
                                                '.filter(c => c.offsetParent && c.getBoundingClientRect().height < 44)'
                                                '.map(c => c.outerHTML.slice(0, 60))')
                        self.assertEqual(small, [], f'{where}: controls under 44 px')
                        self.assertFalse(self.browser.js('document.querySelector(".hint").offsetParent'),
                                         'a drop hint with nothing to drag')
                    self.browser.click(f'{item(0)} [data-view]')
                    self.wait_for('document.getElementById("view").open', 'the view')
                    self.assertEqual(self.axe_violations(), [], f'{where}, the view open')
                    if phone:
                        small = self.browser.js('[...document.querySelectorAll("#view button, #view select")]'
                                                '.filter(c => c.offsetParent && c.getBoundingClientRect().height < 44)'
                                                '.map(c => c.outerHTML.slice(0, 60))')
                        self.assertEqual(small, [], f'{where}: controls of the view under 44 px')
                    self.browser.js('(() => { document.getElementById("view").close(); return true; })()')
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})
            driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': []})

    def test_png_scale_beside_the_colours(self):
        """The PNGs' scale comes right after their colours, by Tab and by Shift+Tab, is named for
        a screen reader, offers 1x to 8x at 1x first, and at phone size is a finger's height,
        within the window, with axe-core finding nothing. Like every setting it shows once a file
        is listed, when it means something."""
        driver = self.browser.driver
        try:
            for width, height, phone in [(1000, 800, False), (390, 844, True)]:
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': phone})
                driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': phone})
                self.open_page()
                where = f'{width} px'
                self.assertIsNone(self.browser.js('document.getElementById("png-colours").offsetParent'), where)
                self.choose(fixture('VeskPics.PDB'))
                self.browser.js('(() => { document.getElementById("png-colours").focus(); return true; })()')
                self.browser.keys(Keys.TAB)
                self.assertEqual(self.browser.js('document.activeElement.dataset.pngScale'), '', where)
                ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
                self.assertEqual(self.browser.js('document.activeElement.id'), 'png-colours', where)
                scale = 'document.querySelector("[data-png-scale]")'
                self.assertEqual(self.browser.js(f'[{scale}.getAttribute("aria-label"), {scale}.value, '
                                                 f'[...{scale}.options].map((o) => o.textContent)]'),
                                 ['PNG scale', '1', [f'{n}\u00d7' for n in range(1, 9)]], where)
                box = self.browser.js(f'(() => {{ const r = {scale}.getBoundingClientRect(); '
                                      'return [r.height, r.right]; })()')
                if phone:
                    self.assertGreaterEqual(box[0], 44, where)
                self.assertLessEqual(box[1], width, where)
                self.assertEqual(self.axe_violations(), [], where)
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def test_room_for_the_pictures(self):
        """On a phone (390 x 844) the first card starts within the first 400 pixels; at 200%
        zoom of 1280 x 800 (640 x 400 at twice the pixels) the first picture is whole on the first
        screen; at every size the heading breaks only between its phrases."""
        driver = self.browser.driver
        phrases = ('[...document.querySelectorAll("#heading .phrase")].map((phrase) => { '
                   'const range = document.createRange(); range.selectNodeContents(phrase); '
                   'return [phrase.textContent, range.getClientRects().length]; })')
        try:
            for width, height, scale, phone in [(390, 844, 1, True), (640, 400, 2, False), (1280, 800, 1, False)]:
                driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                       {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': phone})
                driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': phone})
                for name in ['VeskPics.PDB', 'names.PDB']:
                    self.check_directory(fixture(name))
                    self.browser.js('window.scrollTo(0, 0)')
                    where = f'{name} at {width} x {height}'
                    heading = self.browser.js(phrases)
                    self.assertEqual([text for text, _ in heading],
                                     ['Directory of file', name, f'( {len(self.items())} records )'], where)
                    self.assertEqual([lines for _, lines in heading], [1, 1, 1], where)
                    self.browser.js('window.scrollTo(0, 0)')
                    self.wait_for(THUMBNAIL % item(0), 'the first thumbnail')
                    card, picture = self.browser.js(f'[document.querySelector({json.dumps(item(0))}).getBoundingClientRect().top, '
                                                    f'document.querySelector({json.dumps(item(0) + " img")}).getBoundingClientRect().bottom]')
                    if phone:
                        self.assertLessEqual(card, 400, where)
                    self.assertLessEqual(picture, height, where)
        finally:
            driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
            driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def test_same_file_chosen_again_is_read_again(self):
        again = os.path.join(WORK, 'again', 'again.PDB')
        os.makedirs(os.path.dirname(again), exist_ok=True)
        shutil.copy(fixture('VeskPics.PDB'), again)
        self.open_page()
        self.choose(again)
        self.assertEqual(len(self.items()), 4)
        shutil.copy(fixture('refused.PDB'), again)
        self.browser.choose(again)
        self.wait_for('document.getElementById("pictures").textContent.includes("Narrow")',
                      'the changed file\'s directory')
        self.assertIn('Directory of file again.PDB ( 6 records )', self.page_text())

    def test_keyboard_alone_saves(self):
        sample = fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        self.open_page()
        self.choose(sample)
        driver = self.browser.driver
        self.browser.js('document.querySelector("input[type=file]").focus()')
        for _ in range(14):
            ActionChains(driver).send_keys(Keys.TAB).perform()
            if driver.switch_to.active_element.get_attribute('data-save') is not None:
                break
        control = driver.switch_to.active_element
        self.assertIsNotNone(control.get_attribute('data-save'), 'Tab never reached a save button')
        folder = self.browser.download_folder()
        control.send_keys(Keys.ENTER)
        self.assertEqual(self.saved_file(folder, safe_name(entries[0])), console_export(sample, 0)[0])
        self.wait_for(f'document.getElementById("status").textContent === {json.dumps("Saved " + safe_name(entries[0]))}',
                      'the word that it was saved')
        self.assertEqual(driver.switch_to.active_element, control)

    def test_file_that_cannot_be_read(self):
        """A file changed after it was chosen can no longer be read: the page says what
        happened, in its own words, never the browser's, and offers to choose it again, which
        opens the file chooser; so for a file deleted after it was chosen."""
        changed = fixture('changed.PDB')
        shutil.copy(fixture('VeskPics.PDB'), changed)
        self.open_page()
        self.browser.js('document.body.appendChild(Object.assign(document.createElement("input"), '
                        '{type: "file", id: "spare"}))')
        self.browser.choose(changed, '#spare')
        time.sleep(1.1)
        with open(changed, 'ab') as f:
            f.write(b'more')
        # A file dragged over the page shows where it lands, until it leaves.
        self.browser.js('document.body.dispatchEvent(new DragEvent("dragover", {dataTransfer: new DataTransfer(), '
                        'bubbles: true, cancelable: true}))')
        self.assertTrue(self.browser.js('document.body.classList.contains("dragging")'))
        self.browser.js('document.body.dispatchEvent(new DragEvent("dragleave", {bubbles: true}))')
        self.assertFalse(self.browser.js('document.body.classList.contains("dragging")'))
        # Dropped on the page, as a file dragged from a folder would be.
        self.browser.js('''(() => {
            const moved = new DataTransfer();
            moved.items.add(document.getElementById('spare').files[0]);
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: moved, bubbles: true, cancelable: true}));
        })()''')
        self.wait_for('document.getElementById("status").getAttribute("role") === "alert"', 'the error')
        self.assertEqual(self.browser.js('document.getElementById("status").textContent'),
                         "Error! - Can't read file changed.PDB: it has been changed, moved or deleted since it was "
                         'chosen. Choose it again to read it as it is now.')
        self.assertEqual(self.browser.js('document.getElementById("chosen").textContent'), 'Chosen: changed.PDB')
        self.assertEqual(self.items(), [])
        # Its button opens the file chooser, the one way to read the file as it is now.
        self.browser.js('(() => { window.chooserOpened = 0; document.getElementById("database").addEventListener('
                        '"click", (event) => { event.preventDefault(); window.chooserOpened += 1; }); return true; })()')
        self.browser.click('[data-choose-again]')
        self.assertEqual(self.browser.js('window.chooserOpened'), 1)
        # Deleted once chosen.
        gone = os.path.join(WORK, 'gone', 'gone.PDB')
        os.makedirs(os.path.dirname(gone), exist_ok=True)
        shutil.copy(fixture('VeskPics.PDB'), gone)
        self.browser.choose(gone, '#spare')
        os.remove(gone)
        self.browser.js('''(() => {
            const moved = new DataTransfer();
            moved.items.add(document.getElementById('spare').files[0]);
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: moved, bubbles: true, cancelable: true}));
        })()''')
        self.wait_for('document.getElementById("status").textContent.includes("gone.PDB")', 'the error')
        said = self.browser.js('document.getElementById("status").textContent')
        self.assertRegex(said, r"^Error! - Can't read file gone\.PDB: it has been (changed, )?moved or deleted since it "
                         r'was chosen\. Choose it again')
        self.assertNotIn('FileReaderSync', said)
        self.assertTrue(self.browser.js('document.querySelector("[data-choose-again]").offsetParent !== null'))
        # Chosen again, as it is now, the file is read, and the button goes with the error.
        self.choose(fixture('VeskPics.PDB'))
        self.assertIsNone(self.browser.js('document.querySelector("[data-choose-again]").offsetParent'))
        self.assert_nothing_fetched()

    def test_file_changed_after_listing(self):
        self.check_changed_after_listing(rewritten)

    def test_file_cut_after_listing(self):
        self.check_changed_after_listing(cut_short)

    def test_read_that_fails_partway(self):
        """Every read of the file past a point fails, as a disk's unreadable stretch would: the
        directory is the console's of the file cut there, and the page says that part of it
        could not be read. Chosen with another database, it is left out of the zip of them all,
        which is made of the other alone."""
        windows = fixture('windows.PDB')
        cut = os.path.join(WORK, 'cut', 'windows.PDB')
        os.makedirs(os.path.dirname(cut), exist_ok=True)
        with open(windows, 'rb') as whole, open(cut, 'wb') as part:
            part.write(whole.read(CUT))
        heading, entries = console_directory(cut)
        self.open_page()
        # Any part of the file from CUT on fails; a part across it gives the bytes up to CUT.
        self.wrap_worker('''
            const whole = new FileReaderSync();
            self.FileReaderSync = class {
                readAsArrayBuffer(blob) {
                    if (blob.start >= %(cut)d) throw new DOMException('The disk could not be read.', 'NotReadableError');
                    if (blob.start + blob.size > %(cut)d) blob = blob.slice(0, %(cut)d - blob.start);
                    return whole.readAsArrayBuffer(blob);
                }
            };''' % {'cut': CUT})
        self.choose(windows)
        self.assertIn(heading, self.page_text())
        self.assertEqual(self.browser.js('document.getElementById("status").getAttribute("role")'), 'alert')
        self.assertIn('Part of this file could not be read', self.page_text())
        items = self.items()
        self.assertEqual(len(items), len(entries))
        for (_, text, _, _), entry in zip(items, entries):
            self.assertIn(entry_text(entry), collapse(text))
        self.assertGreater(sum(1 for e in entries if e[2] == -1), 0, 'the cut reaches no picture')
        sample = fixture('VeskPics.PDB')
        self.browser.choose_all([windows, sample])
        self.wait_for('document.querySelectorAll("#database-list > li").length === 2 && '
                      '!document.querySelector("[data-save-databases]").disabled', 'both files listed')
        self.assertIn('Part of this file could not be read, so the zip of every database leaves it out',
                      self.browser.js('document.querySelector("#database-list > li h2 + p").textContent'))
        self.assertEqual(self.browser.js('document.querySelector("[data-save-databases]").textContent'),
                         'Save the pictures of 1 database (.zip)')
        archive = zipfile.ZipFile(io.BytesIO(self.save('[data-save-databases]', 'databases.zip')))
        self.assertEqual(sorted(archive.namelist()),
                         sorted(f'VeskPics/{entry[0]}-{safe_name(entry)}' for entry in console_directory(sample)[1]))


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


class FirefoxPageTest(PageChecks, unittest.TestCase):
    """Firefox: every fixture's directory, thumbnails and saves, the zip, the 3 GiB database."""
    start = Firefox

    def test_directories_thumbnails_and_saves(self):
        for name in ['VeskPics.PDB', 'names.PDB', 'refused.PDB', 'damaged.PDB', 'empty.PDB']:
            database = fixture(name)
            entries = self.check_directory(database)
            for entry in entries:
                if entry[2] > 0 and entry[3] > 0:
                    self.check_thumbnail(database, entry)
                if not refusal_of(entry):
                    self.check_save(database, entry)
            if entries:
                self.check_zip(database, entries)
                self.check_zip_of_pngs(database, entries, 'black-on-transparent')
            self.assert_nothing_fetched()

    def test_view_and_png(self):
        self.check_view_and_png()

    def test_view_by_keyboard(self):
        self.check_view_by_keyboard()

    def test_list_by_keyboard(self):
        self.check_list_by_keyboard()

    def test_zips_of_what_is_shown(self):
        def shift_click(selector):
            self.browser.js(f'document.querySelector({json.dumps(selector)}).dispatchEvent(new MouseEvent("click", '
                            '{bubbles: true, cancelable: true, shiftKey: true}))')
        self.check_zips_of_what_is_shown(shift_click)

    def test_file_cut_after_listing(self):
        self.check_changed_after_listing(cut_short)

    def test_saved_names_kept(self):
        self.check_saved_names_kept()

    def test_view_on_screen(self):
        self.check_view_on_screen()

    def test_several_databases(self):
        self.check_several_databases()
        self.check_databases_changed(one_record_fewer)

    def test_slices_and_the_database_past_3_gib(self):
        windows = fixture('windows.PDB')
        entries = self.check_directory(windows)
        for index in across_slice_edges():
            self.check_thumbnail(windows, entries[index])
            self.check_save(windows, entries[index])
        huge = fixture('huge.PDB')
        for entry in self.check_directory(huge):
            self.check_thumbnail(huge, entry)
            self.check_save(huge, entry)


class WebKitPageTest(PageChecks, unittest.TestCase):
    """Safari's engine. Opened from disk, its worker can read no File: the page reads the file
    whole and hands it over. Its automation has no control of downloads, so saves are left to
    the other two."""
    start = WebKit

    def once_more_if_webkit_died(self, check):
        """Runs `check`, and once more in a new browser when WebKit's own web process died under
        it (on a busy machine it has, once in a few runs, with the page's memory well within
        bounds): the driver then says "CRASHED", or answers nothing at all. A check that fails
        in a browser that lives fails the test."""
        try:
            check()
        except Exception as error:
            try:
                alive = 'CRASHED' not in str(error) and self.browser.js('1') == 1
            except Exception:
                alive = False
            if alive:
                raise
            try:
                self.browser.quit()
            except Exception:
                pass
            type(self).browser = self.start()
            check()

    def test_directories_and_thumbnails(self):
        def check():
            for name in ['VeskPics.PDB', 'names.PDB', 'refused.PDB']:
                database = fixture(name)
                for entry in self.check_directory(database):
                    if entry[2] > 0 and entry[3] > 0:
                        self.check_thumbnail(database, entry)
        self.once_more_if_webkit_died(check)

    def test_view_by_keyboard(self):
        self.check_view_by_keyboard()

    def test_list_by_keyboard(self):
        self.check_list_by_keyboard()

    def test_several_databases(self):
        self.once_more_if_webkit_died(self.check_several_databases)

    def test_view_on_screen(self):
        self.once_more_if_webkit_died(self.check_view_on_screen)

    def test_pictures_across_window_edges(self):
        def check():
            windows = fixture('windows.PDB')
            entries = self.check_directory(windows)
            for index in across_slice_edges():
                self.check_thumbnail(windows, entries[index])
        self.once_more_if_webkit_died(check)


if __name__ == '__main__':
    # The mutation run wants only whether any check fails, as soon as one does.
    # FRAMIX_PAGE_TESTS: only the checks whose names hold one of its words (unittest's -k).
    only = [arg for word in os.environ.get('FRAMIX_PAGE_TESTS', '').split() for arg in ('-k', word)]
    unittest.main(argv=sys.argv[:1] + only, verbosity=2, failfast=bool(os.environ.get('FRAMIX_FAILFAST')))
