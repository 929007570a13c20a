"""Firefox and WebKit, through the checks they share with Chromium."""
import json
import unittest

from browsers import Firefox, WebKit
from checks import PageChecks, across_slice_edges, fixture
from reference import cut_short, one_record_fewer, refusal_of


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
