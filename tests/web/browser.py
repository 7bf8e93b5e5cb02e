"""Headless Chromium driven over its DevTools protocol through a pipe
(--remote-debugging-pipe: JSON messages ended by NUL on descriptors 3 and 4),
so the tests need no library beyond Python's own; and a server of the web
build on 127.0.0.1."""

import base64
import functools
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from waits import scaled  # noqa: E402


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome", "chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Server:
    """The build folder served on 127.0.0.1 at a free port, in a thread."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        socketserver.TCPServer.allow_reuse_address = True
        self.httpd = socketserver.ThreadingTCPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/index.html{query}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    def log_message(self, *args):
        pass


class Browser:
    """One headless Chromium with its own profile; one page."""

    def __init__(self, profile=None, width=900, height=700):
        exe = find_chromium()
        if not exe:
            raise RuntimeError("no chromium found (scripts/deps.sh installs it)")
        self.profile = profile or tempfile.mkdtemp(prefix="quillery-web-")
        r3, w3 = os.pipe()  # to the browser
        r4, w4 = os.pipe()  # from the browser
        args = [exe, "--headless=new", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                "--disable-gpu", "--disable-extensions", "--disable-background-networking", "--no-sandbox",
                "--disable-dev-shm-usage", "--force-device-scale-factor=1", f"--window-size={width},{height}",
                f"--user-data-dir={self.profile}", "about:blank"]

        def wire():
            # Through free numbers first: the pipe's own numbers may be 3 or 4.
            a, b = os.dup(r3), os.dup(w4)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.proc = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=wire, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.profile, "chromium.log"), "wb"))
        os.close(r3)
        os.close(w4)
        self.out = os.fdopen(w3, "wb", buffering=0)
        self.inp = os.fdopen(r4, "rb", buffering=0)
        self.buf = b""
        self.next_id = 0
        self.events = []
        self.lock = threading.Lock()
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")

    def _read(self):
        while b"\0" not in self.buf:
            chunk = self.inp.read(65536)
            if not chunk:
                raise RuntimeError("the browser went away")
            self.buf += chunk
        msg, self.buf = self.buf.split(b"\0", 1)
        return json.loads(msg)

    def call(self, method, session=None, **params):
        self.next_id += 1
        mid = self.next_id
        msg = {"id": mid, "method": method, "params": params}
        if session:
            msg["sessionId"] = session
        self.out.write(json.dumps(msg).encode() + b"\0")
        while True:
            m = self._read()
            if m.get("id") == mid:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)

    def page(self, method, **params):
        return self.call(method, session=self.session, **params)

    def eval(self, expression):
        r = self.page("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails']}")
        return r["result"].get("value")

    def wait_for(self, expression, what, timeout=20):
        """Polls a page expression until it is truthy (bounded; scaled like every test wait)."""
        end = time.monotonic() + scaled(timeout)
        last = None
        while time.monotonic() < end:
            try:
                v = self.eval(expression)
            except RuntimeError as e:  # the page is still loading
                v, last = None, e
            if v:
                return v
            time.sleep(0.05)
        raise AssertionError(f"waited in vain for {what} ({expression}); last error: {last}; page said: "
                             + "; ".join(self.console()[-10:]))

    def console(self):
        """What the page wrote to its console, and its uncaught errors."""
        out = []
        for e in self.events:
            p = e.get("params", {})
            if e.get("method") == "Runtime.consoleAPICalled":
                out.append(" ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", [])))
            elif e.get("method") == "Runtime.exceptionThrown":
                out.append(str(p.get("exceptionDetails", {}).get("exception", {}).get("description", p)))
        return out

    def goto(self, url):
        self.page("Page.navigate", url=url)

    def key(self, key, code=None, key_code=0, text=None, modifiers=0):
        """One press and release as the page sees it (modifiers: 1 Alt, 2 Ctrl, 8 Shift)."""
        base = {"key": key, "code": code or key, "windowsVirtualKeyCode": key_code, "modifiers": modifiers}
        down = dict(base, type="keyDown" if text else "rawKeyDown")
        if text:
            down["text"] = text
        self.page("Input.dispatchKeyEvent", **down)
        self.page("Input.dispatchKeyEvent", **dict(base, type="keyUp"))

    def type(self, text):
        for ch in text:
            if ch == "\n":
                self.key("Enter", "Enter", 13, "\r")
            else:
                code = ord(ch.upper()) if ch.isalnum() and ch.isascii() else 0
                self.key(ch, None, code, ch, 8 if ch.isupper() else 0)

    def screenshot(self, path):
        data = self.page("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self, keep_profile=False):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=scaled(10))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        if not keep_profile:
            shutil.rmtree(self.profile, ignore_errors=True)
