"""What every browser's tests share: the fixtures, and PageChecks, the page opened, a file
chosen, waited for and saved, and the checks that more than one browser runs."""
import base64
import io
import json
import os
import re
import shutil
import sys
import time
import zipfile

from PIL import Image
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import child  # noqa: E402 (the tests' own module, beside this folder)
from reference import (  # noqa: E402
    AXE, COLOURS, FIXTURES, MAKE_FIXTURES, PAGE, SAMPLE, WAIT, WORK, collapse, console_directory,
    console_export, entry_text, exported_zip, name_cases, native_png, refusal_of, safe_file_name, safe_name,
    shown_name, visible,
)


def make_fixtures():
    """The fixtures, made afresh in WORK, once for every test."""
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
        self.browser.js(f'(() => {{ document.querySelector("[data-colours]").value = {json.dumps(colours)}; '
                        f'return true; }})()')

    def choose_scale(self, scale):
        self.browser.js(f'(() => {{ document.querySelector("[data-scale]").value = "{scale}"; return true; }})()')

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
            self.browser.js(f'(() => {{ document.getElementById("view-scale").value = "{scale}"; return true; }})()')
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
        self.browser.js('(() => { document.getElementById("view-scale").value = "4"; return true; })()')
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

    def axe_violations(self):
        """axe-core's violations on the page as it stands: each rule's id and the first nodes."""
        with open(AXE) as f:
            source = f.read()
        return self.browser.driver.execute_async_script(source + '''
            const done = arguments[arguments.length - 1];
            window.axe.run(document, {resultTypes: ['violations']}).then(
                (results) => done(results.violations.map((v) => [v.id, v.nodes.slice(0, 3).map((n) => n.target.join(' '))])),
                (error) => done([['axe failed', String(error)]]));''')
