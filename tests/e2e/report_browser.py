"""The report page of a run opened in headless Chromium (Debian's chromium and chromedriver,
driven through Selenium): what its console said, which requests it made, which elements its DOM
holds, and a screenshot of its first screen. Chromium runs with a new empty profile and without
any of its own traffic (updates, sync, field trials), so that every request seen is the page's."""
import json
import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

import zeptest

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WIDTH, HEIGHT = 1280, 800
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-default-apps", "--disable-extensions", "--metrics-recording-only",
         "--window-size=%d,%d" % (WIDTH, HEIGHT)]
SCREENSHOTS = os.path.join(os.path.dirname(zeptest.BIN), "screenshots")

# Every element and attribute the report writer puts on its page.
PAGE_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "header", "h1", "h2", "p", "main", "section",
                 "div", "table", "thead", "tbody", "tr", "th", "td", "span", "details", "summary"}
PAGE_ATTRIBUTES = {"lang", "charset", "http-equiv", "content", "name", "class", "id", "open", "data-outcome",
                   "data-count", "data-bytes", "data-kind"}

# What the page's DOM holds, read in the browser.
DOM_SCRIPT = """
const elements = Array.from(document.querySelectorAll('*'));
const header = document.querySelector('header');
const rect = header ? header.getBoundingClientRect() : null;
return {
  tags: Array.from(new Set(elements.map(e => e.localName))),
  attributes: Array.from(new Set(elements.flatMap(e => Array.from(e.attributes).map(a => a.name)))),
  scripts: document.scripts.length,
  text: document.body.innerText,
  header: header ? header.innerText : '',
  headerBottom: rect ? rect.bottom : -1,
  outcome: header ? header.dataset.outcome : '',
  attention: Array.from(document.querySelectorAll('tr.attention')).map(
      r => [r.dataset.kind, r.cells[4].textContent]),
  counts: Object.fromEntries(Array.from(document.querySelectorAll('[data-count]')).map(
      e => [e.dataset.count, e.dataset.bytes !== undefined ? Number(e.dataset.bytes) : Number(e.textContent)])),
  tasks: document.querySelectorAll('tr.task').length,
};
"""


class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="zep-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for flag in FLAGS:
            options.add_argument(flag)
        options.add_argument("--user-data-dir=" + self.profile)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": False})

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def open(self, path):
        """Loads the page at a host path; returns (seconds to load, console messages, requests
        other than the page itself, what the DOM holds)."""
        self.driver.get_log("performance")
        self.driver.get_log("browser")
        url = "file://" + os.path.abspath(path)
        start = time.monotonic()
        self.driver.get(url)
        deadline = time.monotonic() + 30
        while self.driver.execute_script("return document.readyState") != "complete":
            if time.monotonic() > deadline:
                raise AssertionError("the page did not finish loading")
            time.sleep(0.05)
        seconds = time.monotonic() - start
        requests = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                requested = message["params"]["request"]["url"]
                if requested != url:
                    requests.append(requested)
        console = [(e["level"], e["message"]) for e in self.driver.get_log("browser")]
        return seconds, console, requests, self.driver.execute_script(DOM_SCRIPT)

    def screenshot(self, name):
        """The first screen of the page, kept as build/win64/screenshots/<name>.png."""
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + ".png")
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.driver.save_screenshot(path)
        return path
