#!/usr/bin/python3
"""The web page in headless Chromium, opened from disk, checked against the console.

For the sample and built fixtures: the heading and every directory entry as the console prints
them, each thumbnail's size and pixels against the console's BMP as Pillow decodes it, every
save and the zip byte for byte equal to the console's export, refusals, a file that cannot be
read, and that the page fetched nothing. Saves a screenshot of the sample's directory into WORK,
or where FRAMIX_SCREENSHOT names (the README's picture: doc/page.png).

Usage: page_test.py PAGE FRAMIX MAKE_PAGE_FIXTURES SAMPLE WORK
"""
import glob
import io
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

from PIL import Image
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PAGE, FRAMIX, MAKE_FIXTURES, SAMPLE, WORK = sys.argv[1:6]
SCREENSHOT = os.environ.get('FRAMIX_SCREENSHOT') or os.path.join(WORK, 'page.png')
FIXTURES = os.path.join(WORK, 'fixtures')
WAIT = 60


# --- the console, the reference for everything the page shows and saves -------------------

def console(database, replies):
    folder = os.path.dirname(database)
    run = subprocess.run([FRAMIX], input=(os.path.basename(database) + ' ' + replies).encode(),
                         cwd=folder, capture_output=True, timeout=WAIT, check=True)
    return run.stdout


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


def refusal_of(entry):
    """The console's message for a picture it cannot export, or None."""
    index, _, width, height, _ = entry
    return f'Error! - Image {index} has an invalid size ({width} x {height}).' if width < 0 or height < 0 else None


def windows_1252(data):
    """The browser's windows-1252: the five bytes that code page leaves out are C1 controls."""
    return ''.join(bytes([b]).decode('cp1252', errors='ignore') or chr(b) for b in data)


def shown_name(data):
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:
        text = windows_1252(data)
    text = re.sub(r'[\t\n\v\f\r]', ' ', text)
    return re.sub(r'[\x00-\x1f\x7f-\x9f]', '', text)


def entry_text(entry):
    index, size, width, height, name = entry
    return collapse(f'{index}: ({size} bytes, {width} x {height}) {shown_name(name)}')


def collapse(text):
    return ' '.join(text.split())


def safe_name(entry):
    name = re.sub(r'[\\/:*?"<>|]', '_', shown_name(entry[4])).strip(' \t\n\r\f\v.')
    return (name or f'picture-{entry[0]}') + '.bmp'


# --- the browser ---------------------------------------------------------------------------

def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    for flag in ['--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-extensions',
                 '--disable-sync', '--disable-component-update', '--disable-default-apps', '--no-first-run',
                 '--disable-dev-shm-usage', '--window-size=1000,800', '--allow-file-access-from-files']:
        options.add_argument(flag)
    # Chromium's sandbox refuses to start as root; anyone else keeps it.
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    service = webdriver.chrome.service.Service(executable_path=shutil.which('chromedriver') or '/usr/bin/chromedriver')
    return webdriver.Chrome(service=service, options=options)


def start_webkit():
    """WebKitGTK's MiniBrowser, Safari's engine, in the X server that xvfb-run gives."""
    options = webdriver.WebKitGTKOptions()
    options.binary_location = glob.glob('/usr/lib/*/webkit2gtk-4.*/MiniBrowser')[0]
    options.add_argument('--automation')
    return webdriver.WebKitGTK(options=options, executable_path=shutil.which('WebKitWebDriver'))


def setUpModule():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(FIXTURES)
    shutil.copy(SAMPLE, FIXTURES)
    subprocess.run([MAKE_FIXTURES, SAMPLE, FIXTURES], check=True, timeout=WAIT)


class PageChecks:
    downloads = 0

    @classmethod
    def setUpClass(cls):
        cls.browser = cls.start()

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()

    def fixture(self, name):
        return os.path.join(FIXTURES, name)

    def open_page(self):
        self.browser.get('file://' + os.path.abspath(PAGE))

    def choose(self, database):
        """Chooses the database in the page's first file input and waits for its heading."""
        self.browser.find_elements(By.CSS_SELECTOR, 'input[type=file]')[0].send_keys(database)
        heading = f'Directory of file {os.path.basename(database)} ('
        WebDriverWait(self.browser, WAIT).until(
            lambda b: b.execute_script('return document.body.innerText').find(heading) >= 0
            or b.find_element(By.ID, 'status').get_attribute('role') == 'alert')

    def page_text(self):
        return collapse(self.browser.execute_script('return document.body.textContent'))

    def items(self):
        return self.browser.find_elements(By.CSS_SELECTOR, '[data-picture]')

    def item(self, index):
        return self.browser.find_element(By.CSS_SELECTOR, f'[data-picture="{index}"]')

    def download_folder(self):
        PageChecks.downloads += 1
        folder = os.path.join(WORK, f'downloads-{PageChecks.downloads}')
        os.makedirs(folder)
        self.browser.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
        return folder

    def saved_file(self, folder):
        """Waits for the one file a save puts into `folder`; its name and bytes."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            names = os.listdir(folder)
            if len(names) == 1 and not names[0].endswith('.crdownload'):
                with open(os.path.join(folder, names[0]), 'rb') as f:
                    return names[0], f.read()
            time.sleep(0.05)
        self.fail(f'nothing was saved into {folder}: {os.listdir(folder)}')

    def save(self, control):
        folder = self.download_folder()
        control.click()
        return self.saved_file(folder)

    def thumbnail(self, index):
        """Scrolls picture `index` into view; its thumbnail's natural size, RGB bytes and style."""
        self.browser.execute_script('arguments[0].scrollIntoView()', self.item(index))
        return WebDriverWait(self.browser, WAIT).until(lambda b: b.execute_script('''
            const image = arguments[0].querySelector('img');
            if (!image || !image.complete || image.naturalWidth === 0) return null;
            const canvas = document.createElement('canvas');
            canvas.width = image.naturalWidth;
            canvas.height = image.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
            let rgb = '';
            for (let i = 0; i < rgba.length; i += 4) rgb += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
            const style = getComputedStyle(image);
            return [image.naturalWidth, image.naturalHeight, btoa(rgb), style.imageRendering,
                    image.getBoundingClientRect().width, image.getBoundingClientRect().height];''',
            self.item(index)))

    # --- the checks --------------------------------------------------------------------------

    def check_directory(self, database):
        """The heading, every entry in order, refusals in place of saves; the console's entries."""
        heading, entries = console_directory(database)
        self.open_page()
        self.choose(database)
        text = self.page_text()
        self.assertIn(heading, text)
        items = self.items()
        self.assertEqual([int(i.get_attribute('data-picture')) for i in items], [e[0] for e in entries])
        for item, entry in zip(items, entries):
            item_text = collapse(item.get_attribute('textContent'))
            self.assertIn(entry_text(entry), item_text)
            refusal = refusal_of(entry)
            saves = item.find_elements(By.CSS_SELECTOR, '[data-save]')
            if refusal:
                self.assertIn(refusal, item_text)
                self.assertEqual(saves, [])
            else:
                self.assertEqual(len(saves), 1, item_text)
        return entries

    def check_thumbnail(self, database, entry):
        bmp, _ = console_export(database, entry[0])
        width, height, rgb, rendering, shown_width, shown_height = self.thumbnail(entry[0])
        expected = Image.open(io.BytesIO(bmp)).convert('RGB')
        self.assertEqual((width, height), expected.size)
        self.assertEqual((width, height), (entry[2], entry[3]))
        self.assertTrue(__import__('base64').b64decode(rgb) == expected.tobytes(), f'pixels of picture {entry[0]}')
        self.assertEqual(rendering, 'pixelated')
        self.assertLessEqual(max(shown_width, shown_height), 161)
        self.assertGreaterEqual(max(shown_width, shown_height), 159)

    def check_save(self, database, entry, control=None):
        bmp, _ = console_export(database, entry[0])
        name, data = self.save(control or self.item(entry[0]).find_element(By.CSS_SELECTOR, '[data-save]'))
        self.assertEqual(name, safe_name(entry))
        self.assertTrue(data == bmp, f'saved picture {entry[0]} differs from the console\'s export')

    def check_zip(self, database, entries):
        name, data = self.save(self.browser.find_element(By.CSS_SELECTOR, '[data-save-all]'))
        self.assertTrue(name.endswith('.zip'))
        archive = zipfile.ZipFile(io.BytesIO(data))
        expected = {}
        for entry in entries:
            if not refusal_of(entry):
                expected[f'{entry[0]}-{safe_name(entry)}'] = console_export(database, entry[0])[0]
        self.assertEqual(sorted(archive.namelist()), sorted(expected))
        for entry_name, bmp in expected.items():
            self.assertTrue(archive.read(entry_name) == bmp, entry_name)

    def assert_nothing_fetched(self):
        fetched = self.browser.execute_script(
            'return performance.getEntriesByType("resource").map(e => e.name)')
        self.assertEqual([u for u in fetched if u.startswith(('http:', 'https:'))], [])


class PageTest(PageChecks, unittest.TestCase):
    start = staticmethod(start_browser)

    def test_sample(self):
        sample = self.fixture('VeskPics.PDB')
        entries = self.check_directory(sample)
        self.assertIn('Framix', self.page_text())
        self.assertRegex(self.page_text(), r'Framix \d+\.\d+')
        for entry in entries:
            self.check_thumbnail(sample, entry)
        self.browser.execute_script('window.scrollTo(0, 0)')
        self.browser.save_screenshot(SCREENSHOT)
        for entry in entries:
            self.check_save(sample, entry)
        self.check_zip(sample, entries)
        self.assert_nothing_fetched()

    def test_names_and_empty_picture(self):
        names = self.fixture('names.PDB')
        entries = self.check_directory(names)
        for entry in entries:
            if entry[2] * entry[3] == 0:
                self.assertEqual(self.item(entry[0]).find_elements(By.TAG_NAME, 'img'), [])
            else:
                self.check_thumbnail(names, entry)
            self.check_save(names, entry)
        self.check_zip(names, entries)

    def test_refused_and_damaged(self):
        refused = self.fixture('refused.PDB')
        entries = self.check_directory(refused)
        # The messages expected of the page are those the console prints.
        for entry in entries[1:]:
            self.assertEqual(console_export(refused, entry[0]), (None, refusal_of(entry)))
        self.check_thumbnail(refused, entries[0])
        self.check_save(refused, entries[0])
        self.check_zip(refused, entries)
        damaged = self.fixture('damaged.PDB')
        entries = self.check_directory(damaged)
        self.assertEqual(entries[3][2:4], (-1, -1))
        for entry in entries[:3]:
            self.check_thumbnail(damaged, entry)
            self.check_save(damaged, entry)

    def test_empty_database(self):
        self.check_directory(self.fixture('empty.PDB'))
        self.assertEqual(self.items(), [])

    def test_large_picture_has_a_placeholder_and_saves(self):
        large = self.fixture('large.PDB')
        entry = self.check_directory(large)[0]
        self.browser.execute_script('arguments[0].scrollIntoView()', self.item(0))
        WebDriverWait(self.browser, WAIT).until(lambda b: 'megapixels' in self.item(0).get_attribute('textContent'))
        self.assertEqual(self.item(0).find_elements(By.TAG_NAME, 'img'), [])
        self.check_save(large, entry)

    def test_reading_through_windows(self):
        windows = self.fixture('windows.PDB')
        entries = self.check_directory(windows)
        with open(self.fixture('windows.edges')) as f:
            across_edges = [int(line) for line in f]
        for index in across_edges + [0, len(entries) - 1]:
            self.check_thumbnail(windows, entries[index])
            self.check_save(windows, entries[index])

    def test_database_past_3_gib(self):
        huge = self.fixture('huge.PDB')
        entries = self.check_directory(huge)
        self.assertEqual(len(entries), 3)
        for entry in entries:
            self.check_thumbnail(huge, entry)
            self.check_save(huge, entry)

    def test_another_file_replaces_the_directory(self):
        self.open_page()
        self.choose(self.fixture('VeskPics.PDB'))
        self.choose(self.fixture('refused.PDB'))
        self.assertNotIn('VeskPics.PDB (', self.page_text())
        self.assertEqual(len(self.items()), 3)
        self.assertIn('Fine', self.page_text())
        self.assertNotIn('Checkerboard', self.page_text())

    def test_keyboard_alone_saves(self):
        sample = self.fixture('VeskPics.PDB')
        _, entries = console_directory(sample)
        self.open_page()
        self.choose(sample)
        self.browser.execute_script('document.querySelector("input[type=file]").focus()')
        for _ in range(10):
            ActionChains(self.browser).send_keys(Keys.TAB).perform()
            if self.browser.switch_to.active_element.get_attribute('data-save') is not None:
                break
        control = self.browser.switch_to.active_element
        self.assertIsNotNone(control.get_attribute('data-save'), 'Tab never reached a save button')
        folder = self.download_folder()
        control.send_keys(Keys.ENTER)
        name, data = self.saved_file(folder)
        self.assertEqual((name, data), (safe_name(entries[0]), console_export(sample, 0)[0]))

    def test_file_that_cannot_be_read(self):
        """A file changed after it was chosen can no longer be read: the page says so."""
        changed = self.fixture('changed.PDB')
        shutil.copy(self.fixture('VeskPics.PDB'), changed)
        self.open_page()
        self.browser.execute_script('''
            const spare = document.createElement('input');
            spare.type = 'file';
            spare.id = 'spare';
            document.body.append(spare);''')
        self.browser.find_element(By.ID, 'spare').send_keys(changed)
        time.sleep(1.1)
        with open(changed, 'ab') as f:
            f.write(b'more')
        # Dropped on the page, as a file dragged from a folder would be.
        self.browser.execute_script('''
            const moved = new DataTransfer();
            moved.items.add(document.getElementById('spare').files[0]);
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: moved, bubbles: true, cancelable: true}));''')
        WebDriverWait(self.browser, WAIT).until(
            lambda b: b.find_element(By.ID, 'status').get_attribute('role') == 'alert')
        self.assertIn("Error! - Can't read file changed.PDB", self.page_text())
        self.assertEqual(self.items(), [])
        self.assert_nothing_fetched()


class WebKitPageTest(PageChecks, unittest.TestCase):
    """Safari's engine. Opened from disk, its worker can read no File: the page reads the file
    whole and hands it over. Its automation has no control of downloads, so saves are left to
    Chromium."""
    start = staticmethod(start_webkit)

    def test_directories_and_thumbnails(self):
        for name in ['VeskPics.PDB', 'names.PDB', 'refused.PDB']:
            database = self.fixture(name)
            for entry in self.check_directory(database):
                if entry[2] > 0 and entry[3] > 0:
                    self.check_thumbnail(database, entry)

    def test_pictures_across_window_edges(self):
        windows = self.fixture('windows.PDB')
        entries = self.check_directory(windows)
        with open(self.fixture('windows.edges')) as f:
            for line in f:
                self.check_thumbnail(windows, entries[int(line)])


if __name__ == '__main__':
    unittest.main(argv=sys.argv[:1], verbosity=2)
