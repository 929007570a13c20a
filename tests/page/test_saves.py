"""Saves: each picture, PNGs, the zips of one database and of several, byte for byte
framix-export's, their progress and Cancel."""
import base64
import io
import json
import os
import shutil
import unittest

from PIL import Image
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browsers import Chromium
from checks import PageChecks, THUMBNAIL, fixture, item
from reference import SCREENSHOT, WORK, native_png, rewritten, safe_name


class SavesTest(PageChecks, unittest.TestCase):
    """Saves and zips, in Chromium."""
    start = Chromium

    def test_saved_names_kept(self):
        self.check_saved_names_kept()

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

    def test_png_scale_beside_the_colours(self):
        """The PNGs' scale comes right after their colours, by Tab and by Shift+Tab, is named for
        a screen reader, offers 1x to 8x at 1x first, and at phone size is a finger's height,
        within the window, with axe-core finding nothing. Like every setting it shows once a file
        is listed, when it means something."""
        driver = self.browser.driver
        try:
            for width, height, phone in [(1000, 800, False), (390, 844, True)]:
                self.browser.emulate(width, height, phone)
                self.open_page()
                where = f'{width} px'
                self.assertIsNone(self.browser.js('document.getElementById("colours").offsetParent'), where)
                self.choose(fixture('VeskPics.PDB'))
                self.browser.js('(() => { document.getElementById("colours").focus(); return true; })()')
                self.browser.keys(Keys.TAB)
                self.assertEqual(self.browser.js('document.activeElement.dataset.scale'), '', where)
                ActionChains(driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
                self.assertEqual(self.browser.js('document.activeElement.id'), 'colours', where)
                scale = 'document.querySelector("[data-scale]")'
                self.assertEqual(self.browser.js(f'[{scale}.getAttribute("aria-label"), {scale}.value, '
                                                 f'[...{scale}.options].map((o) => o.textContent)]'),
                                 ['Scale', '1', [f'{n}\u00d7' for n in range(1, 9)]], where)
                self.assertEqual(self.browser.js('[...document.getElementById("colours").options]'
                                                 '.map((o) => [o.value, o.textContent, o.selected])'),
                                 [['handheld', "Handheld's", True], ['black-on-white', 'Black on white', False],
                                  ['black-on-transparent', 'Black on transparent', False]], where)
                box = self.browser.js(f'(() => {{ const r = {scale}.getBoundingClientRect(); '
                                      'return [r.height, r.right]; })()')
                if phone:
                    self.assertGreaterEqual(box[0], 44, where)
                self.assertLessEqual(box[1], width, where)
                self.assertEqual(self.axe_violations(), [], where)
        finally:
            self.browser.emulate_none()
