"""Files that cannot be read, or change, are cut or fail partway once chosen."""
import io
import os
import shutil
import time
import unittest
import zipfile

from browsers import Chromium
from checks import PageChecks, fixture
from reference import CUT, WORK, collapse, console_directory, cut_short, entry_text, rewritten, safe_name


class ReadsTest(PageChecks, unittest.TestCase):
    """Reads that fail, in Chromium."""
    start = Chromium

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
