"""The large view, the keyboard, the accessibility tree and axe-core."""
import json
import os
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from browsers import Chromium
from checks import PageChecks, fixture, item
from reference import SCREENSHOT, console_directory, console_export, entry_text, safe_name


class ViewTest(PageChecks, unittest.TestCase):
    """The view, the keys and what a screen reader is told, in Chromium."""
    start = Chromium

    def accessible_texts(self):
        """Every name and value in the accessibility tree as Chromium gives it to a screen
        reader, with each node's role: what can be heard, where the page can be seen."""
        nodes = self.browser.driver.execute_cdp_cmd('Accessibility.getFullAXTree', {})['nodes']
        return [(node.get('role', {}).get('value'), node.get('name', {}).get('value', ''),
                 {p['name']: p['value'].get('value') for p in node.get('properties', [])})
                for node in nodes if not node.get('ignored')]

    def touch(self, *steps):
        """Real touch, through the DevTools protocol: each step a kind and the fingers' points."""
        for kind, points in steps:
            self.browser.driver.execute_cdp_cmd('Input.dispatchTouchEvent', {
                'type': kind, 'touchPoints': [{'x': x, 'y': y, 'id': n} for n, (x, y) in enumerate(points)]})

    def view_state(self):
        """The view's scale, its place and zoom as it shows them, its entry, and how far it is
        scrolled."""
        return self.browser.js('(() => { const area = document.querySelector(".view-picture"); return ['
                               'Number(document.getElementById("view-image").dataset.scale), '
                               'document.getElementById("view-place").textContent, '
                               'document.getElementById("view-zoom").textContent, '
                               'document.getElementById("view-entry").textContent.replace(/\\s+/g, " "), '
                               'area.scrollLeft, area.scrollTop]; })()')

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

    def test_view_by_keyboard(self):
        self.check_view_by_keyboard()

    def test_list_by_keyboard(self):
        self.check_list_by_keyboard()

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
            self.browser.emulate(390, 844, True)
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
            self.browser.emulate_none()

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

    def test_nothing_stays_under_the_toast(self):
        """At 200 % zoom (640 x 400 of a window of 1280 x 800) and on a phone, once a save is
        said, the page scrolled to its end has no card and no control under the toast."""
        under = ('(() => { const t = document.getElementById("toast").getBoundingClientRect(); '
                 'return [...document.querySelectorAll("#directory [role=row], button, input, select")]'
                 '.filter((e) => e.offsetParent !== null).map((e) => e.getBoundingClientRect())'
                 '.filter((r) => r.bottom > t.top && r.top < t.bottom && r.right > t.left && r.left < t.right).length; })()')
        try:
            for width, height, phone in [(640, 400, False), (390, 500, True)]:
                self.browser.emulate(width, height, phone)
                self.open_page()
                self.choose(fixture('VeskPics.PDB'))
                self.wait_for('document.getElementById("status").textContent === "4 pictures listed"', 'the list')
                self.browser.click(f'{item(3)} [data-save]')
                self.wait_for('document.getElementById("status").textContent.startsWith("Saved ")', 'the save')
                # The room follows the toast a frame after it changes.
                self.wait_for('getComputedStyle(document.body).getPropertyValue("--toast-room") === '
                              '`${document.getElementById("toast").getBoundingClientRect().height}px`', 'the room')
                self.wait_for('(() => { const page = document.documentElement; scrollTo(0, page.scrollHeight); '
                              'return Math.ceil(scrollY + page.clientHeight) >= page.scrollHeight; })()', 'the end')
                self.assertEqual(self.browser.js(under), 0, f'{width} x {height}')
        finally:
            self.browser.emulate_none()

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
        controls = ('[...document.querySelectorAll("button, select, input:not([type=file]), label.choose")]'
                    '.filter((c) => c.offsetParent !== null).map((c) => { const r = c.getBoundingClientRect(); '
                    'return [c.className || c.id || c.tagName, r.width * r.height, r.bottom]; })')
        try:
            for width, height, phone in [(1280, 800, False), (390, 844, True)]:
                self.browser.emulate(width, height, phone)
                self.open_page()
                where = f'{width} px'
                shown = self.browser.js(controls)
                largest = max(shown, key=lambda control: control[1])
                self.assertEqual(largest[0], 'choose', where)
                self.assertLessEqual(largest[2], height, where)
                self.assertIsNone(self.browser.js('document.getElementById("colours").offsetParent'), where)
                # The file input lies over the whole box, so that a tap anywhere on it chooses.
                self.assertEqual(self.browser.js('(() => { const box = document.querySelector(".choose")'
                                                 '.getBoundingClientRect(); return document.elementFromPoint('
                                                 'box.left + 5, box.bottom - 5).id; })()'), 'database', where)
                self.assertEqual(self.axe_violations(), [], f'{where}, the first visit')
                self.choose(fixture('VeskPics.PDB'))
                for control in ['colours', 'save-scale', 'names-encoding']:
                    label = self.browser.js(f'(() => {{ const l = document.querySelector("label[for={control}]"); '
                                            'return l && l.offsetParent !== null && l.getBoundingClientRect().width > 0; })()')
                    self.assertTrue(label, f'{where}: the label of {control}')
                self.assertEqual(self.browser.js('getComputedStyle(document.getElementById("database")).opacity'), '0')
                self.assertEqual(self.browser.js('document.getElementById("chosen").textContent'), 'Chosen: VeskPics.PDB')
        finally:
            self.browser.emulate_none()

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
                    self.browser.emulate(width, height, phone)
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
            self.browser.emulate_none()
            driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': []})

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
