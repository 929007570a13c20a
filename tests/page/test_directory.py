"""The directory: headings, entries, names, notes and thumbnails as the console has them,
large and sparse databases through the list's window, reads in proportion."""
import io
import json
import os
import re
import shutil
import unicodedata
import unittest
import zipfile

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browsers import Chromium
from checks import PageChecks, THUMBNAIL, across_slice_edges, fixture, item
from reference import (
    SCREENSHOT, WORK, collapse, console_directory, console_export, entry_text, name_cases, offered_code_pages,
    refusal_of, safe_name,
)


class DirectoryTest(PageChecks, unittest.TestCase):
    """The directory, in Chromium."""
    start = Chromium

    def active(self):
        """The index of the picture whose card has the focus, or None."""
        return self.browser.js('document.activeElement && document.activeElement.dataset.picture !== undefined ? '
                               'Number(document.activeElement.dataset.picture) : null')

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
        # Scrolled in one move to where no card was drawn, every card made there is drawn once
        # the view stands still, those only near the view too.
        self.browser.js('window.scrollTo(0, document.documentElement.scrollHeight / 4)')
        self.wait_for('(() => { const cards = [...document.querySelectorAll("#pictures [data-picture]")]; '
                      'return cards.length > 0 && Number(cards[0].dataset.picture) < 10000 && cards.every((card) => { '
                      'const image = card.querySelector("img"); return image && image.complete && image.naturalWidth > 0; }); })()',
                      'every card made drawn', 'document.getElementById("pictures").dataset.window')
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

    def test_room_for_the_pictures(self):
        """On a phone (390 x 844) the first card starts within the first 400 pixels; at 200%
        zoom of 1280 x 800 (640 x 400 at twice the pixels) the first picture is whole on the first
        screen; at every size the heading breaks only between its phrases."""
        phrases = ('[...document.querySelectorAll("#heading .phrase")].map((phrase) => { '
                   'const range = document.createRange(); range.selectNodeContents(phrase); '
                   'return [phrase.textContent, range.getClientRects().length]; })')
        try:
            for width, height, scale, phone in [(390, 844, 1, True), (640, 400, 2, False), (1280, 800, 1, False)]:
                self.browser.emulate(width, height, phone, scale)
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
            self.browser.emulate_none()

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
