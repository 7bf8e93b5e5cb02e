"""The editor in a web page, end to end: the web build served on 127.0.0.1,
driven in headless Chromium on one shell (argument: PocketPC or HPC). Types
a note, saves it, reloads the page and finds the note in the device folder
(IndexedDB), opens the menu and the Find dialog with the keyboard, and
judges the canvas by regions. Pictures go to BUILD/screens/.

Usage: web_e2e.py BUILD_WEB_FOLDER SHELL"""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
from browser import Browser, Server  # noqa: E402

# The page's canvas, read back: a grid of the share of pixels in each
# region that differ from a picture taken before.
SNAP = """(() => { const c = document.getElementById('screen');
  Module.snap = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; return 1; })()"""
CHANGED = """(() => {
  const c = document.getElementById('screen');
  const now = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, was = Module.snap;
  const [x0, y0, x1, y1] = %s;
  let n = 0, all = 0;
  for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) {
    const i = (y * c.width + x) * 4;
    all++;
    if (now[i] != was[i] || now[i + 1] != was[i + 1] || now[i + 2] != was[i + 2]) n++;
  }
  return n / Math.max(1, all);
})()"""


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def changed(b, rect):
    return b.eval(CHANGED % list(rect))


def frames(b):
    return b.eval("Module.frameCount || 0")


def settle(b):
    """Waits until the program has drawn what the last input asked for: a
    frame after it, then a turn of the page with no new frame."""
    b.wait_for("Module.loopIdle && Module.loopIdle()", "the editor to wait for input again")


def main():
    folder, shell = sys.argv[1], sys.argv[2]
    if not os.path.isfile(os.path.join(folder, "quillery.wasm")):
        fail(f"no web build in {folder}: build it with scripts/webbuild.sh (emscripten from scripts/deps.sh)")
    screens = os.path.join(folder, "screens")
    os.makedirs(screens, exist_ok=True)
    server = Server(folder)
    browser = Browser(width=1000, height=900)
    try:
        run(browser, server, shell, screens)
    finally:
        browser.close()
        server.close()
    print("PASS: web " + shell)


def run(b, server, shell, screens):
    b.goto(server.url("?shell=" + shell))
    b.wait_for("Module.frameCount > 0", "the first frame")
    settle(b)
    w, h = b.eval("[document.getElementById('screen').width, document.getElementById('screen').height]")
    device_w = w - 40  # the strip of hardware buttons
    b.screenshot(os.path.join(screens, f"web-{shell}-start.png"))
    # A start without a document may show the input panel: typing goes to the editor all the same.
    b.type("Hello from the web")
    b.key("Enter", "Enter", 13, "\r")
    b.type("Second line")
    settle(b)
    b.screenshot(os.path.join(screens, f"web-{shell}-typed.png"))
    saved_before = b.eval("Module.deviceSaved || 0")
    # Save: Ctrl+S asks for a name on a new document.
    b.key("s", "KeyS", 83, None, 2)
    settle(b)
    b.screenshot(os.path.join(screens, f"web-{shell}-saveas.png"))
    b.type("webnote")
    b.key("Enter", "Enter", 13, "\r")
    settle(b)
    path = b.wait_for("""(() => { for (const d of ['/device/My Documents', '/device']) {
        try { if (FS.analyzePath(d + '/webnote.txt').exists) return d + '/webnote.txt'; } catch (e) {} }
        return ''; })()""", "the saved note in the device folder")
    text = b.eval(f"FS.readFile({path!r}, {{encoding: 'utf8'}})")
    if "Hello from the web" not in text or "Second line" not in text:
        fail(f"the saved note holds {text!r}")
    b.wait_for(f"(Module.deviceSaved || 0) > {saved_before}", "the device folder to reach IndexedDB")
    b.wait_for("!Module.deviceSync.busy", "the last sync to end")

    # A reload reads the device folder back from IndexedDB.
    b.page("Page.reload")
    b.wait_for("typeof FS != 'undefined' && Module.frameCount > 0", "the first frame after the reload")
    settle(b)
    again = b.eval(f"FS.analyzePath({path!r}).exists ? FS.readFile({path!r}, {{encoding: 'utf8'}}) : ''")
    if again != text:
        fail(f"after the reload the device folder holds {again!r}, not the note {text!r}")

    # The note is opened again from the device folder through the menu (File, Open...).
    b.key("F10", "F10", 121)
    b.key("ArrowDown", "ArrowDown", 40)
    b.key("Enter", "Enter", 13, "\r")
    b.wait_for("document.title == 'Open'", "the Open dialog")
    b.type("webnote.txt")
    b.key("Enter", "Enter", 13, "\r")
    b.wait_for("document.title.startsWith('webnote')", "the note to open")
    settle(b)
    b.screenshot(os.path.join(screens, f"web-{shell}-reopened.png"))

    # The menu by the keyboard: F10 opens it over the lower part of the screen (the menu bar's popups
    # open upwards on the palm-size shell, downwards below the command bar on the larger one).
    b.eval(SNAP)
    b.key("F10", "F10", 121)
    settle(b)
    b.screenshot(os.path.join(screens, f"web-{shell}-menu.png"))
    menu_area = (0, 0, device_w, h)
    if changed(b, menu_area) < 0.02:
        fail("F10 opened no menu on the screen")
    b.key("Escape", "Escape", 27)
    b.key("Escape", "Escape", 27)
    settle(b)

    # Find with the keyboard, from the same menu: the popup with Find... is the one right of File
    # (Menu, or Edit on the larger shell); from its end upwards Find... is the third item that can
    # be chosen (Find Next is greyed without a pattern). The page's title follows the foreground
    # window, so it says when the dialog is up.
    b.eval(SNAP)
    b.key("F10", "F10", 121)
    b.key("ArrowRight", "ArrowRight", 39)
    for _ in range(3):
        b.key("ArrowUp", "ArrowUp", 38)
    b.key("Enter", "Enter", 13, "\r")
    b.wait_for("document.title == 'Find'", "the Find dialog")
    settle(b)
    b.screenshot(os.path.join(screens, f"web-{shell}-find.png"))
    middle = (device_w // 8, h // 4, device_w * 7 // 8, h * 3 // 4)
    if changed(b, middle) < 0.10:
        fail("the Find dialog is not drawn in the middle of the screen")
    # The pattern typed into the dialog and Enter find the word in the note.
    b.type("Second")
    b.key("Enter", "Enter", 13, "\r")
    b.key("Escape", "Escape", 27)
    b.wait_for("document.title.startsWith('webnote')", "the Find dialog to close")
    settle(b)
    b.screenshot(os.path.join(screens, f"web-{shell}-found.png"))


if __name__ == "__main__":
    main()
