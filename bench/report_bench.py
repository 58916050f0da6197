#!/usr/bin/python3
"""Report benchmark: the report page and manifest of a run of 5,000 tasks and 100,000 archive
entries (bench/report_bench.cpp writes them from a record), then the page opened in headless
Chromium. Prints the page's size and the seconds to write it against their budgets (3 MB, 1 s),
and Chromium's time to load and lay it out against its budget (2 s) and against an anchor
measured in the same run: a page of the same size that is one plain block of text.
    bench/report_bench.py <native bench build>"""
import html
import os
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
import report_browser  # noqa: E402

PAGE_BUDGET_BYTES = 3_000_000
WRITE_BUDGET_SECONDS = 1.0
RENDER_BUDGET_SECONDS = 2.0
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))

# The time until the page is laid out: a layout of the whole document forced after the load.
LAYOUT = "document.body.getBoundingClientRect(); return performance.now();"


def render_seconds(browser, path):
    seconds, console, requests, _ = browser.open(path)
    browser.driver.execute_script(LAYOUT)
    assert not console and not requests, (console, requests)
    return seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "build", "bench")
    work = tempfile.mkdtemp(prefix="zep-report-bench-")
    writes = []
    for _ in range(ROUNDS):
        out = subprocess.run([os.path.join(build, "bench", "report_bench"), work], check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        fields = dict(line.split() for line in out.splitlines())
        writes.append(float(fields["page_seconds"]))
    page = os.path.join(work, "zepreport.html")
    size = os.path.getsize(page)
    with open(page, encoding="utf-8") as f:
        plain = "<!DOCTYPE html><meta charset=utf-8><pre>%s</pre>" % html.escape(f.read())
    anchor = os.path.join(work, "plain.html")
    with open(anchor, "w", encoding="utf-8") as f:
        f.write(plain)

    browser = report_browser.Browser()
    try:
        renders, anchors = [], []
        for _ in range(ROUNDS):
            renders.append(render_seconds(browser, page))
            anchors.append(render_seconds(browser, anchor))
    finally:
        browser.close()
    write, render, plain_render = statistics.median(writes), statistics.median(renders), statistics.median(anchors)
    print("report page of 5,000 tasks and 100,000 entries: %d bytes (%.2f of the 3 MB budget), "
          "manifest %s bytes" % (size, size / PAGE_BUDGET_BYTES, fields["manifest_bytes"]))
    print("  written in %.3f s (%.2f of the 1 s budget); manifest in %s s" %
          (write, write / WRITE_BUDGET_SECONDS, fields["manifest_seconds"]))
    print("  Chromium loads and lays it out in %.3f s (%.2f of the 2 s budget; %.2f times a plain page "
          "of the same size, %.3f s)" % (render, render / RENDER_BUDGET_SECONDS, render / plain_render, plain_render))
    ok = size < PAGE_BUDGET_BYTES and write < WRITE_BUDGET_SECONDS and render < RENDER_BUDGET_SECONDS
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
