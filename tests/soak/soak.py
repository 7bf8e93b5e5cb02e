#!/usr/bin/env python3
"""Seeded random sessions against the real editor, as a restless user.

A seed gives one reproducible session: a shell, a fixture file (several
scripts and line ends), a screen size and 150-250 actions (typing, pastes,
arrows and selections, Backspace/Delete, F1/F3/F10, Ctrl+A/C/X/V/Z/N/S/Q,
hardware buttons, clicks, drags, wheel and right clicks, resizes between
40x15 and 160x50, answers to questions). After the session it checks:

  - idle: the editor's CPU over a second while nothing is sent stays near zero
  - close: it ends on a close request (answering No to a save question)
  - no report of the sanitizers
  - every saved document is whole text made only of characters that were in
    the fixture or typed/pasted (never a U+FFFD or a split character), and
    was never seen cut or mixed while the session ran
  - the registry hive still parses (quillery-reg lists it)

A failing seed prints the command that replays it, then shrinks its action
list (removing chunks while the same check still fails) and prints the
replay command of the shortest failing list.

  soak.py BUILD --display tty|window --seeds 1-5 [--shell HPC|PocketPC]
          [--actions N] [--keep SPEC] [--no-shrink] [--hostile] [-v]

--hostile adds pastes of tens of kilobytes and bracketed pastes whose end
marker never comes (terminal), cases known to wedge older builds.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The end-to-end helpers' time scale (QUILLERY_TEST_TIMEOUT_SCALE) stretches
# every budget here too.
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import waits  # noqa: E402
CLK = os.sysconf("SC_CLK_TCK")

# ---- what a user types ----

SCRIPTS = {
    "latin": "abcdefghijklmnopqrstuvwxyz ABCDEF éèçñüßø",
    "greek": "αβγδεζηθικλμνξοπρστυφχψω ΑΒΓΔ",
    "cyrillic": "абвгдежзийклмнопрстуфхцчшщ ЖЩЯ",
    "cjk": "日本語中文字漢한국어かなカナ",
    "arabic": "العربيةسلام",
    "emoji": "😀😃🎉👍🏽🚀𝄞𝒜",
    "combining": "e\u0301a\u0308o\u0302n\u0303\u0915\u093f",
}
BREAKS = {"crlf": "\r\n", "lf": "\n", "cr": "\r"}


def words(rng, script, count):
    alphabet = SCRIPTS[script]
    out = []
    for _ in range(count):
        n = rng.randint(1, 8)
        # combining marks follow a base; pick pairs of units as a whole
        if script == "combining":
            out.append("".join(alphabet[2 * rng.randrange(len(alphabet) // 2):][:2] for _ in range(n)))
        else:
            out.append("".join(rng.choice(alphabet) for _ in range(n)))
    return " ".join(out)


def fixture(rng, work):
    """A file in a script and with line ends of the seed's choice; None for
    an untitled start. Returns (path, bytes)."""
    kind = rng.choice(["none", "small", "small", "small", "large", "oversize", "lonebyte"])
    if kind == "none":
        return None, b""
    script = rng.choice(sorted(SCRIPTS))
    brk = BREAKS[rng.choice(sorted(BREAKS))]
    lines = [words(rng, script, rng.randint(1, 10)) for _ in range(rng.randint(3, 40))]
    text = brk.join(lines)
    data = text.encode("utf-8")
    if kind == "large":  # near the most the editor opens
        filler = (brk + "x" * 70).encode()
        while len(data) + len(filler) < 28000:
            data += filler
    elif kind == "oversize":  # more than it opens: it asks first
        filler = (brk + "y" * 70).encode()
        while len(data) < 30000:
            data += filler
    elif kind == "lonebyte":  # bytes that are not UTF-8, kept as they are
        data += b"\xff bad \xc3(" + brk.encode() + b"\xed\xa0\x80 end"
    path = os.path.join(work, "files", "doc-%s-%s.txt" % (kind, script))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path, data


# ---- the actions ----

KEYS = ["Left", "Right", "Up", "Down", "Home", "End", "PageUp", "PageDown",
        "S-Left", "S-Right", "S-Up", "S-Down", "S-Home", "S-End", "C-Left", "C-Right",
        "BSpace", "BSpace", "DC", "DC", "Enter", "Tab", "Escape"]
COMMANDS = ["F1", "F3", "F10", "C-a", "C-c", "C-x", "C-v", "C-z", "C-n", "C-s", "C-q",
            "F5", "F6", "F7", "F8"]
ANSWERS = ["y", "n", "Enter", "Escape", "Tab", "Escape"]


def make_actions(rng, count, hostile):
    acts = []
    for _ in range(count):
        r = rng.random()
        if r < 0.20:
            acts.append(("type", words(rng, rng.choice(sorted(SCRIPTS)), rng.randint(1, 4))))
        elif r < 0.25:
            size = rng.choice([20, 200, 1500]) if not hostile else rng.choice([200, 20000, 40000])
            script = rng.choice(sorted(SCRIPTS))
            brk = BREAKS[rng.choice(sorted(BREAKS))]
            text = ""
            while len(text) < size:
                text += words(rng, script, 6) + brk
            acts.append(("paste", text[:size]))
        elif r < 0.49:
            acts.append(("key", rng.choice(KEYS)))
        elif r < 0.61:
            acts.append(("key", rng.choice(COMMANDS)))
        elif r < 0.69:
            acts.append(("key", rng.choice(ANSWERS)))
        elif r < 0.81:
            kind = rng.choice(["click", "click", "drag", "wheelup", "wheeldown", "right"])
            acts.append(("mouse", kind, rng.random(), rng.random(), rng.random(), rng.random()))
        elif r < 0.86:
            acts.append(("resize", rng.randint(40, 160), rng.randint(15, 50)))
        elif r < 0.93:
            # keys faster than the editor takes them: one burst
            pool = KEYS + COMMANDS + ANSWERS
            acts.append(("burst",) + tuple(rng.choice(pool) for _ in range(rng.randint(3, 10))))
        elif hostile and r < 0.95:
            acts.append(("openpaste", words(rng, "latin", 5)))
        else:
            acts.append(("pause", rng.choice([0.05, 0.2, 0.5])))
    return acts


def typed_text(acts):
    return "".join(a[1] for a in acts if a[0] in ("type", "paste", "openpaste"))


# ---- processes ----

def cpu_seconds(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLK
    except (OSError, IndexError):
        return None


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def poll(cond, seconds, step=0.1):
    """cond() became true within the scaled budget."""
    end = time.monotonic() + waits.scaled(seconds)
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(step)
    return cond()


class Failure(Exception):
    def __init__(self, check, detail):
        super().__init__("%s: %s" % (check, detail))
        self.check = check


# ---- the terminal display in tmux ----

TMUX_MOUSE = {"click": 0, "right": 2, "wheelup": 64, "wheeldown": 65}


class Tty:
    name = "tty"

    def __init__(self, s):
        self.s = s
        self.sock = os.path.join(s.work, "tmux.sock")
        self.w, self.h = s.size
        self.pid = None

    def tmux(self, *args, check=True):
        r = subprocess.run(["tmux", "-S", self.sock] + list(args), capture_output=True,
                           text=True, env=self.s.env)
        if check and r.returncode != 0:
            exitf = os.path.join(self.s.work, "exit")
            raise Failure("driver", "tmux %s: %s (editor %s, its exit code %s)" % (
                args[0], r.stderr.strip(), "running" if self.pid and alive(self.pid) else "gone",
                open(exitf).read().strip() if os.path.exists(exitf) else "not written"))
        return r

    def start(self):
        for f in ("exit", "pid"):
            try:
                os.unlink(os.path.join(self.s.work, f))
            except FileNotFoundError:
                pass
        cmd = " ".join(_q(a) for a in self.s.command())
        pidf = _q(os.path.join(self.s.work, "pid"))
        exitf = _q(os.path.join(self.s.work, "exit"))
        line = "sh -c 'echo $$ > %s; exec %s'; echo $? > %s; sleep 600" % (
            pidf, cmd.replace("'", "'\\''"), exitf)
        if self.tmux("has-session", "-t", "q", check=False).returncode == 0:
            self.tmux("respawn-pane", "-k", "-t", "q", line)
        else:
            self.tmux("new-session", "-d", "-s", "q", "-x", str(self.w), "-y", str(self.h), line)
        pidfile = os.path.join(self.s.work, "pid")
        if not poll(lambda: os.path.exists(pidfile) and open(pidfile).read().strip(), 10):
            raise Failure("start", "the editor did not start; the screen:\n" + self.screen())
        self.pid = int(open(pidfile).read())
        # Keys sent before it takes the terminal would meet a cooked terminal
        # (Ctrl+C ending everything): a user waits for it to come up too.
        self.tty = self.tmux("display", "-p", "-t", "q", "#{pane_tty}").stdout.strip()
        if not poll(lambda: self.owns_terminal() or self.ended(), 30):
            raise Failure("start", "the editor did not take the terminal within %.0f s; the screen:\n%s\n%s" % (
                waits.scaled(30), self.screen(), waits.process_state(self.pid)))

    def owns_terminal(self):
        r = subprocess.run(["stty", "-F", self.tty, "-a"], capture_output=True, text=True)
        return r.returncode == 0 and "-isig" in r.stdout.split()

    def ended(self):
        return os.path.exists(os.path.join(self.s.work, "exit")) and open(
            os.path.join(self.s.work, "exit")).read().strip() != ""

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "q", check=False).stdout

    def key(self, k):
        self.tmux("send-keys", "-t", "q", k)

    def keys(self, ks):
        self.tmux("send-keys", "-t", "q", *ks)

    def text(self, t):
        self.tmux("send-keys", "-t", "q", "-l", t)

    def paste(self, t, ended=True):
        if ended:
            # through a file: a long text does not fit a tmux command
            path = os.path.join(self.s.work, "paste.txt")
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(t)
            self.tmux("load-buffer", "-b", "p", path)
            self.tmux("paste-buffer", "-p", "-d", "-b", "p", "-t", "q")
        else:
            self.text("\x1b[200~" + t)

    def mouse(self, kind, a, b, c, d):
        x1, y1 = 1 + int(a * self.w), 1 + int(b * self.h)
        if kind == "drag":
            x2, y2 = 1 + int(c * self.w), 1 + int(d * self.h)
            self.text("\x1b[<0;%d;%dM\x1b[<32;%d;%dM\x1b[<32;%d;%dM\x1b[<0;%d;%dm" % (
                x1, y1, (x1 + x2) // 2, (y1 + y2) // 2, x2, y2, x2, y2))
        elif kind in ("wheelup", "wheeldown"):
            self.text("\x1b[<%d;%d;%dM" % (TMUX_MOUSE[kind], x1, y1))
        else:
            btn = TMUX_MOUSE[kind]
            self.text("\x1b[<%d;%d;%dM\x1b[<%d;%d;%dm" % (btn, x1, y1, btn, x1, y1))

    def resize(self, w, h):
        self.w, self.h = w, h
        self.tmux("resize-window", "-t", "q", "-x", str(w), "-y", str(h), check=False)

    def close_request(self):
        self.key("C-q")

    def answer_no(self):
        self.key("n")

    def dismiss(self):
        self.key("Escape")

    def question_shown(self):
        return "Do you want" in self.screen()

    def stop(self):
        """Ends the session; says what was seen when the editor outlived
        the hang-up."""
        self.tmux("kill-server", check=False)
        # The hang-up may make it keep the text somewhere first: its folder
        # goes only once it has ended.
        if self.pid and not poll(lambda: not alive(self.pid), 10):
            state = waits.process_state(self.pid)
            os.kill(self.pid, signal.SIGKILL)
            return "the editor did not end at the hang-up\n" + state
        return None


# ---- the window display under Xvfb ----

XKEYS = {"Left": "Left", "Right": "Right", "Up": "Up", "Down": "Down", "Home": "Home",
         "End": "End", "PageUp": "Prior", "PageDown": "Next", "BSpace": "BackSpace",
         "DC": "Delete", "Enter": "Return", "Tab": "Tab", "Escape": "Escape"}


def xkey(k):
    mods = []
    while len(k) > 2 and k[1] == "-":
        mods.append({"S": "shift", "C": "ctrl", "M": "alt"}[k[0]])
        k = k[2:]
    base = XKEYS.get(k, k)
    return "+".join(mods + [base])


class Window:
    name = "window"
    ZOOM = 2

    def __init__(self, s):
        self.s = s
        self.proc = None
        self.pid = None
        self.win = None
        self.xvfb = None
        self.xclip = None

    def x(self, *args, check=False):
        return subprocess.run(list(args), capture_output=True, text=True, check=check, env=self.s.env)

    def server(self):
        if self.xvfb:
            return
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-screen", "0",
                                      "2000x1400x24", "-nolisten", "tcp"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        num = b""
        end = time.monotonic() + waits.scaled(20)
        while not num.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(r, 16)
            if not chunk:
                break
            num += chunk
        os.close(r)
        if not num.strip():
            raise Failure("start", "Xvfb did not start")
        self.s.env["DISPLAY"] = ":" + num.decode().strip()
        if not poll(lambda: self.x("xdotool", "getdisplaygeometry").returncode == 0, 10):
            raise Failure("start", "Xvfb does not answer")

    def start(self):
        self.server()
        w, h = self.s.size
        args = self.s.command() + ["--display", "window", "--zoom", str(self.ZOOM)]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(self.s.work, "app.err"), "ab"),
                                     env=self.s.env)
        self.pid = self.proc.pid

        def found():
            out = self.x("xdotool", "search", "--onlyvisible", "--pid", str(self.pid)).stdout.split()
            self.win = out[0] if out else None
            return self.win is not None
        if not poll(lambda: found() or self.ended(), 30) or not self.win:
            raise Failure("start", "no window appeared (%s); its errors: %s\n%s" % (
                "ended with %d" % self.proc.returncode if self.ended() else "running",
                open(os.path.join(self.s.work, "app.err"), errors="replace").read()[-2000:],
                waits.process_state(self.pid)))
        self.x("xdotool", "windowfocus", "--sync", self.win)
        self.resize(w, h)

    def ended(self):
        return self.proc.poll() is not None

    def owns_terminal(self):
        return True

    def key(self, k):
        self.x("xdotool", "key", "--delay", "20", xkey(k))

    def keys(self, ks):
        self.x("xdotool", "key", "--delay", "1", *[xkey(k) for k in ks])

    def text(self, t):
        # one X key event per character; a line break is Enter
        for i, part in enumerate(t.replace("\r\n", "\n").replace("\r", "\n").split("\n")):
            if i:
                self.key("Return")
            if part:
                self.x("xdotool", "type", "--delay", "4", part)

    def paste(self, t, ended=True):
        # The host's clipboard holds the text (xclip serves it), Ctrl+V takes it.
        if self.xclip:
            self.xclip.kill()
            self.xclip.wait()
        self.xclip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-i"],
                                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, env=self.s.env)
        self.xclip.stdin.write(t.encode("utf-8"))
        self.xclip.stdin.close()
        head = t[:20].replace("\r", "\n").split("\n")[0]
        if not poll(lambda: self.x("xclip", "-o", "-selection", "clipboard").stdout.startswith(head), 10):
            raise Failure("driver", "xclip did not take the clipboard")
        self.key("C-v")

    def geometry(self):
        out = self.x("xdotool", "getwindowgeometry", self.win).stdout
        for line in out.splitlines():
            if "Geometry:" in line:
                w, h = line.split()[-1].split("x")
                return int(w), int(h)
        return 480, 640

    def mouse(self, kind, a, b, c, d):
        w, h = self.geometry()
        x1, y1 = int(a * w), int(b * h)
        mv = ["xdotool", "mousemove", "--window", self.win]
        if kind == "drag":
            self.x(*(mv + [str(x1), str(y1)]), "mousedown", "1")
            self.x(*(mv + [str(int(c * w)), str(int(d * h))]), "mouseup", "1")
        else:
            btn = {"click": "1", "right": "3", "wheelup": "4", "wheeldown": "5"}[kind]
            self.x(*(mv + [str(x1), str(y1)]), "click", btn)

    def resize(self, w, h):
        # cells of 8x16 device pixels at the zoom, as a terminal of w x h
        self.x("xdotool", "windowsize", self.win, str(w * 4 * self.ZOOM), str(h * 8 * self.ZOOM))

    def close_request(self):
        self.x(os.path.join(self.s.build, "tests", "wmclose"), self.win)

    def answer_no(self):
        self.key("n")

    def dismiss(self):
        self.key("Escape")

    def question_shown(self):
        return True  # no screen text here: answering No to nothing is harmless

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.xclip:
            self.xclip.kill()
            self.xclip.wait()
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()
        return None


def _q(s):
    return "'" + s.replace("'", "'\\''") + "'"


# ---- one session ----

class Session:
    def __init__(self, args, seed, keep=None):
        self.args = args
        self.seed = seed
        self.build = os.path.abspath(args.build)
        rng = random.Random("%s-%d" % (args.display, seed))
        self.shell = args.shell or rng.choice(["HPC", "PocketPC"])
        self.size = (rng.randint(40, 160), rng.randint(15, 50))
        self.work = tempfile.mkdtemp(prefix="quillery-soak-")
        self.device = os.path.join(self.work, "device")
        os.makedirs(self.device, mode=0o700)
        self.path, self.original = fixture(rng, self.work)
        count = args.actions or rng.randint(150, 250)
        self.all_actions = make_actions(rng, count, args.hostile)
        self.keep = keep if keep is not None else list(range(len(self.all_actions)))
        self.actions = [self.all_actions[i] for i in self.keep]
        self.env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        XDG_STATE_HOME=os.path.join(self.work, "state"),
                        VISUAL="true", EDITOR="true",
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.work, "no-bus"))
        self.env.pop("WAYLAND_DISPLAY", None)
        log = os.path.join(self.work, "sanitizer")
        for var in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            self.env[var] = ((self.env.get(var, "") + ":") if self.env.get(var) else "") + "log_path=" + log
        if args.display == "window":
            self.env["ASAN_OPTIONS"] += ":suppressions=" + os.path.join(HERE, "sdl-asan.supp")
        self.seen = {}  # saved file -> contents seen while the session ran

    def command(self):
        cmd = [os.path.join(self.build, "quillery"), "--device", self.device, "--shell", self.shell]
        if self.path:
            cmd.append(self.path)
        return cmd

    def documents(self):
        """The files a save may write: the fixture's folder and My Documents."""
        out = []
        for folder in (os.path.join(self.work, "files"), os.path.join(self.device, "My Documents")):
            if os.path.isdir(folder):
                for n in sorted(os.listdir(folder)):
                    p = os.path.join(folder, n)
                    if os.path.isfile(p) and not os.path.islink(p):
                        out.append(p)
        return out

    def look_at_files(self):
        for p in self.documents():
            try:
                with open(p, "rb") as f:
                    self.seen.setdefault(p, []).append(f.read())
            except OSError:
                pass

    def saved_states(self):
        return sum(len(set(v) - {self.original}) for v in self.seen.values())

    def run(self, verbose=False):
        d = (Tty if self.args.display == "tty" else Window)(self)
        self.driver = d
        try:
            d.start()
            for i, act in enumerate(self.actions):
                if d.ended() or not d.owns_terminal():
                    # Ctrl+Q or an answer closed it: once it has ended, a user
                    # starts it again (keys meanwhile would go to the shell)
                    if not poll(d.ended, self.args.close_bound):
                        raise Failure("close", "gave the terminal back but did not end\n" +
                                      waits.process_state(d.pid))
                    d.start()
                self.act(d, act)
                if act[0] in ("key", "burst") and set(act[1:]) & {"C-s", "Enter", "y"}:
                    self.look_at_files()
                if verbose:
                    print("  %d %s" % (self.keep[i], describe(act)), flush=True)
            self.check_idle(d)
            self.check_close(d)
            self.look_at_files()
            self.check_sanitizer()
            self.check_documents()
            self.check_hive()
        finally:
            late = d.stop()
        if late:
            raise Failure("hangup", late)

    def act(self, d, act):
        kind = act[0]
        if kind == "type":
            d.text(act[1])
        elif kind == "paste":
            d.paste(act[1])
        elif kind == "openpaste":
            d.paste(act[1], ended=False)
        elif kind == "key":
            d.key(act[1])
        elif kind == "burst":
            d.keys(act[1:])
        elif kind == "mouse":
            d.mouse(*act[1:])
        elif kind == "resize":
            d.resize(act[1], act[2])
        elif kind == "pause":
            time.sleep(act[1])
        time.sleep(0.02)

    def check_idle(self, d):
        if d.ended():
            d.start()
        # The input sent may still be worked through; then a quiet second.
        end = time.monotonic() + waits.scaled(self.args.settle)
        last = None
        while time.monotonic() < end:
            before = cpu_seconds(d.pid)
            time.sleep(1.0)
            after = cpu_seconds(d.pid)
            if before is None or after is None:
                if d.ended():
                    return
                continue
            last = after - before
            if last <= 0.1:
                return
        raise Failure("idle", "busy while idle: %.2f s CPU in 1 s\n%s" % (last or 0, waits.process_state(d.pid)))

    def check_close(self, d):
        if d.ended():
            return
        for _ in range(3):
            d.dismiss()
        time.sleep(0.2)
        d.close_request()
        end = time.monotonic() + waits.scaled(self.args.close_bound)
        asked = 0
        while time.monotonic() < end:
            if poll(d.ended, 1.0):
                return
            if d.question_shown() and asked < 5:
                d.answer_no()
                asked += 1
            else:
                d.dismiss()
                d.close_request()
        raise Failure("close", "did not end within %.0f s of a close request\n%s" % (
            waits.scaled(self.args.close_bound), waits.process_state(d.pid)))

    def check_sanitizer(self):
        reports = [n for n in os.listdir(self.work) if n.startswith("sanitizer")]
        if reports:
            text = "".join(open(os.path.join(self.work, n), errors="replace").read() for n in reports)
            raise Failure("sanitizer", text[:4000])

    def check_documents(self):
        allowed = set(typed_text(self.all_actions)) | set(self.original.decode("utf-8", "surrogateescape"))
        # Printable ASCII comes from Time/Date and stamps too; a '?' only from
        # a character the code page could not keep, which nobody typed here.
        allowed |= {chr(c) for c in range(0x20, 0x7F)} - {"?"} | set("\r\n\t")
        if self.path:
            allowed |= set(os.path.basename(self.path))
        for p, versions in self.seen.items():
            for data in versions:
                text = data.decode("utf-8", "surrogateescape")
                odd = sorted({c for c in text if c not in allowed})
                if odd:
                    raise Failure("document", "%s holds characters never typed: %s" % (
                        os.path.basename(p), " ".join("U+%04X" % ord(c) for c in odd[:10])))
                if p == self.path and b"\xff bad" in self.original and b"\xff bad" not in data \
                        and b"bad" in data:
                    raise Failure("document", "%s lost the bytes that are not UTF-8" % os.path.basename(p))

    def check_hive(self):
        hive = os.path.join(self.device, "registry.txt")
        if not os.path.exists(hive):
            return
        r = subprocess.run([os.path.join(self.build, "quillery-reg"), "--device", self.device, "list"], capture_output=True, text=True, env=self.env)
        if r.returncode != 0:
            raise Failure("hive", "quillery-reg list failed: %s" % r.stderr.strip())

    def cleanup(self):
        shutil.rmtree(self.work, ignore_errors=True)


def describe(act):
    if act[0] in ("type", "paste", "openpaste"):
        t = act[1]
        return "%s %r" % (act[0], t if len(t) < 40 else t[:37] + "...(%d)" % len(t))
    return " ".join(str(round(a, 2)) if isinstance(a, float) else str(a) for a in act)


# ---- seeds, replay and shrinking ----

def spec_of(indexes):
    parts = []
    start = prev = None
    for i in indexes:
        if start is None:
            start = prev = i
        elif i == prev + 1:
            prev = i
        else:
            parts.append(str(start) if start == prev else "%d-%d" % (start, prev))
            start = prev = i
    if start is not None:
        parts.append(str(start) if start == prev else "%d-%d" % (start, prev))
    return ",".join(parts) or "none"


def parse_spec(spec):
    if spec == "none":
        return []
    out = []
    for part in spec.split(","):
        a, _, b = part.partition("-")
        out.extend(range(int(a), int(b or a) + 1))
    return out


def replay(args, seed, keep=None):
    cmd = "python3 tests/soak/soak.py %s --display %s --seed %d" % (args.build, args.display, seed)
    if args.shell:
        cmd += " --shell " + args.shell
    if args.actions:
        cmd += " --actions %d" % args.actions
    if args.hostile:
        cmd += " --hostile"
    if keep is not None:
        cmd += " --keep " + spec_of(keep)
    return cmd


def attempt(args, seed, keep):
    s = Session(args, seed, keep)
    try:
        s.run(args.verbose)
        return None
    except Failure as f:
        return f
    finally:
        s.cleanup()


def shrink(args, seed, keep, check):
    """Removes chunks of actions while the same check fails (ddmin-like),
    within a budget of runs."""
    runs = 0
    n = 2
    while len(keep) >= 2 and runs < args.shrink_runs:
        size = max(1, len(keep) // n)
        reduced = False
        for start in range(0, len(keep), size):
            if runs >= args.shrink_runs:
                break
            candidate = keep[:start] + keep[start + size:]
            runs += 1
            f = attempt(args, seed, candidate)
            if f and f.check == check:
                print("  still fails with %d actions" % len(candidate), flush=True)
                keep = candidate
                n = max(n - 1, 2)
                reduced = True
                break
        if not reduced:
            if size == 1:
                break
            n = min(len(keep), n * 2)
    return keep


def seeds_of(text):
    return parse_spec(text)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("build")
    p.add_argument("--display", choices=["tty", "window"], default="tty")
    p.add_argument("--seed", type=int)
    p.add_argument("--seeds", default="1-3", help="e.g. 1-200 or 4,9,12")
    p.add_argument("--shell", choices=["HPC", "PocketPC"])
    p.add_argument("--actions", type=int, help="actions a session (default 150-250 by seed)")
    p.add_argument("--keep", help="replay only these actions, e.g. 0-40,52")
    p.add_argument("--hostile", action="store_true")
    p.add_argument("--no-shrink", action="store_true")
    p.add_argument("--shrink-runs", type=int, default=25)
    p.add_argument("--settle", type=float, default=20.0, help="seconds to wait for a quiet second")
    p.add_argument("--close-bound", type=int, default=20)
    p.add_argument("-v", "--verbose", action="store_true")
    args = p.parse_args()
    seeds = [args.seed] if args.seed is not None else seeds_of(args.seeds)
    failed = 0
    actions = 0
    started = time.monotonic()
    for seed in seeds:
        keep = parse_spec(args.keep) if args.keep else None
        s = Session(args, seed, keep)
        t0 = time.monotonic()
        try:
            s.run(args.verbose)
            print("seed %d (%s, %s, %d actions): ok in %.0f s, %d saved states seen" % (
                seed, args.display, s.shell, len(s.actions), time.monotonic() - t0, s.saved_states()),
                flush=True)
            actions += len(s.actions)
        except Failure as f:
            failed += 1
            actions += len(s.actions)
            print("seed %d (%s, %s, %d actions): FAIL %s" % (seed, args.display, s.shell,
                                                            len(s.actions), f), flush=True)
            print("  replay: " + replay(args, seed, keep), flush=True)
            if not args.no_shrink:
                small = shrink(args, seed, s.keep, f.check)
                print("  shortest failing (%d actions): %s" % (len(small), replay(args, seed, small)),
                      flush=True)
        finally:
            s.cleanup()
    print("%d sessions, %d actions, %d failed, %.0f s" % (len(seeds), actions, failed,
                                                       time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    signal.signal(signal.SIGINT, signal.default_int_handler)
    sys.exit(main())
