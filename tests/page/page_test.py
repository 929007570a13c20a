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
import os
import sys
import unittest

from checks import make_fixtures

# Each feature's tests, in the order they run.
FEATURES = ['test_directory', 'test_saves', 'test_view', 'test_reads', 'test_other_browsers']

if __name__ == '__main__':
    # The mutation run wants only whether any check fails, as soon as one does.
    # FRAMIX_PAGE_TESTS: only the checks whose names hold one of its words (unittest's -k).
    only = [word for word in os.environ.get('FRAMIX_PAGE_TESTS', '').split()]
    loader = unittest.TestLoader()
    loader.testNamePatterns = [f'*{word}*' for word in only] or None
    suite = unittest.TestSuite(loader.loadTestsFromName(feature) for feature in FEATURES)
    make_fixtures()
    result = unittest.TextTestRunner(verbosity=2, failfast=bool(os.environ.get('FRAMIX_FAILFAST'))).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
