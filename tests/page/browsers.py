"""The browsers the page's tests drive: Chromium and WebKitGTK through Selenium, Firefox
through WebDriver BiDi, each with one small interface (open, choose, js, click, keys)."""
import glob
import itertools
import json
import os
import shutil
import socket
import subprocess
import sys
import time

import websocket
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import child  # noqa: E402 (the tests' own module, beside this folder)
from reference import WAIT, WORK  # noqa: E402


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

    def emulate(self, width, height, phone, scale=1):
        """The page seen in a window of `width` x `height` at `scale`, as a phone with a touch
        screen where `phone`, as a desktop's window where not."""
        self.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                    {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': phone})
        self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': phone})

    def emulate_none(self):
        """The window as the browser started, with no touch screen."""
        self.driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})
        self.driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': False})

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
