"""Costs of the web page (a benchmark, not a test): what the browser
transfers (compressed), the time from navigation to the first frame, and
from a key press to the frame that shows it, in headless Chromium.

Usage: python3 bench/web/web_bench.py [BUILD_WEB_FOLDER] [--keys N] [--loads N]"""

import argparse
import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "web"))
from browser import Browser, Server  # noqa: E402

FILES = ("index.html", "quillery.js", "quillery.wasm")


def sizes(folder):
    rows = []
    for name in FILES:
        data = open(os.path.join(folder, name), "rb").read()
        rows.append((name, len(data), len(gzip.compress(data, 9))))
    return rows


def first_frame(b, url):
    b.goto(url)
    return b.wait_for("Module.firstFrameAt", "the first frame", timeout=60)


def keystrokes(b, count):
    # The press as the page gets it, and the frame after it.
    # On the window, so it runs before the page's own listener (on the document) wakes the program.
    b.eval("window.addEventListener('keydown', () => { Module.keyAt = performance.now(); "
           "Module.framesAtKey = Module.frameCount; }, true); 1")
    out = []
    for i in range(count):
        b.wait_for("Module.loopIdle()", "the editor to wait")
        ch = "abcdefghij"[i % 10]
        b.key(ch, "Key" + ch.upper(), ord(ch.upper()), ch)
        b.wait_for("Module.frameCount > Module.framesAtKey", "the frame of the key")
        out.append(b.eval("Module.lastFrameAt - Module.keyAt"))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder", nargs="?", default="build-web")
    ap.add_argument("--keys", type=int, default=60)
    ap.add_argument("--loads", type=int, default=5)
    args = ap.parse_args()
    total = 0
    print("| file | bytes | gzip -9 |\n|---|---:|---:|")
    for name, raw, packed in sizes(args.folder):
        total += packed
        print(f"| {name} | {raw:,} | {packed:,} |")
    print(f"| all | | {total:,} |\n")
    server = Server(args.folder)
    try:
        loads = []
        for i in range(args.loads):
            # A fresh profile each time: nothing cached, an empty device folder.
            b = Browser(width=1000, height=900)
            try:
                loads.append(first_frame(b, server.url(f"?shell={'PocketPC' if i % 2 == 0 else 'HPC'}")))
            finally:
                b.close()
        b = Browser(width=1000, height=900)
        try:
            first_frame(b, server.url("?shell=HPC"))
            keys = keystrokes(b, args.keys)
        finally:
            b.close()
    finally:
        server.close()
    keys.sort()
    print(f"navigation to first frame: median {statistics.median(loads):.0f} ms, "
          f"max {max(loads):.0f} ms ({len(loads)} loads, fresh profiles)")
    print(f"key press to its frame: median {statistics.median(keys):.1f} ms, "
          f"p90 {keys[int(len(keys) * 0.9) - 1]:.1f} ms, max {keys[-1]:.1f} ms ({len(keys)} keys)")


if __name__ == "__main__":
    main()
