#!/usr/bin/env python3
"""Whole-session costs of this editor beside nano and vim.

Each editor runs the same sessions in a pseudo-terminal of a fixed size. A key
group is sent only after the screen has been quiet for a while, so waiting
costs nothing and Esc never merges with the next key. The figures are the
kernel's accounting of the finished process (user+sys CPU, peak RSS), as
medians of interleaved runs, and their ratios to nano.
"""
import argparse
import fcntl
import os
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

COLS, ROWS = 80, 24
MAX_FILE = 28671


# ---- documents ----

WORDS = ("the quick brown fox jumps over a lazy dog while handheld editors wrap long lines "
         "of plain text into narrow windows and keep every letter the user typed").split()


def prose(chars, line_words, rng):
    """Text of exactly chars characters: lines of about line_words words, CR LF."""
    out, n = [], 0
    while n < chars:
        count = rng.randint(*line_words)
        line = " ".join(rng.choice(WORDS) for _ in range(count)) + "\r\n"
        out.append(line)
        n += len(line)
    return "".join(out)[:chars]


def find_document(rng):
    """About 28 KB of short lines; a word of its own on the last line."""
    last = "the last line holds zanzibar here\r\n"
    return prose(27952 - len(last), (6, 12), rng).rsplit("\r\n", 1)[0] + "\r\n" + last


def wrap_document(rng):
    """The largest document the editor opens, in long paragraphs that wrap."""
    return prose(MAX_FILE, (60, 200), rng)


def typed_keys(count):
    """count keystrokes of prose, as groups of one word and its space."""
    rng = random.Random(7)
    groups, n = [], 0
    while n < count:
        w = rng.choice(WORDS)[: count - n - 1] + " " if count - n > 1 else "x"
        groups.append(w)
        n += len(w)
    return groups


def big_hive(keys):
    """A hive holding keys keys of other programs, beside the editor's own."""
    lines = ["; Device registry.", ""]
    for i in range(keys):
        lines.append("[HKEY_CURRENT_USER\\Software\\Vendor%03d\\Program%05d]" % (i % 200, i))
        lines.append('"Setting"=dword:%08X' % i)
        lines.append('"Path"=sz:"\\\\Program Files\\\\Program%05d"' % i)
        lines.append("")
    return "\n".join(lines) + "\n"


# ---- one run in a pseudo-terminal ----

class Failed(Exception):
    pass


def drain(fd, quiet, limit, first=False):
    """Reads output until none came for quiet seconds (or limit passed); returns its size.
    With first, the quiet is counted from the first output only: a start slower than
    quiet (under a profiler) must not get its keys before it has set up the terminal."""
    end = time.monotonic() + limit
    total = 0
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return total
        r, _, _ = select.select([fd], [], [], left if first and not total else min(quiet, left))
        if not r:
            return total
        try:
            n = len(os.read(fd, 65536))
        except OSError:
            return total
        if not n:
            return total
        total += n


def run_once(runner, argv, groups, env, cwd, quiet, limit=60.0):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    out = os.path.join(cwd, "rusage")
    if os.path.exists(out):
        os.unlink(out)

    def controlling():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    proc = subprocess.Popen([runner, out] + argv, stdin=slave, stdout=slave, stderr=slave, env=env, cwd=cwd,
                            start_new_session=True, preexec_fn=controlling, close_fds=True)
    os.close(slave)
    shown = 0
    try:
        shown += drain(master, quiet, limit, first=True)
        for g in groups:
            os.write(master, g.encode())
            shown += drain(master, quiet, limit)
        end = time.monotonic() + limit
        while proc.poll() is None:
            if time.monotonic() > end:
                raise Failed("did not end within %d s" % limit)
            shown += drain(master, 0.05, 0.05)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, 9)
            proc.wait()
        os.close(master)
    with open(out) as f:
        user, sys_, rss, status, faults = (int(x) for x in f.read().split())
    if status != 0:
        raise Failed("exit status %d" % status)
    return (user + sys_) / 1000.0, rss / 1024.0, faults, shown / 1024.0


# ---- editors and sessions ----

ESC, CR = "\x1b", "\r"
CTRL = lambda c: chr(ord(c.upper()) - 64)  # noqa: E731


class Editor:
    def __init__(self, name, root):
        self.name = name
        self.home = os.path.join(root, name)
        os.makedirs(self.home, exist_ok=True)

    def env(self):
        env = {k: v for k, v in os.environ.items() if k in ("PATH",)}
        env.update(HOME=self.home, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   XDG_DATA_HOME=os.path.join(self.home, "share"), XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        return env


class Quillery(Editor):
    def __init__(self, root, binary, name="quillery", wrap=()):
        super().__init__(name, root)
        self.binary = binary
        self.wrap = list(wrap)
        self.device = os.path.join(self.home, "device")

    def argv(self, session, file):
        a = self.wrap + [self.binary, "--device", self.device, "--shell", "HPC"]
        return a + [file] if file else a

    def prepare(self, session, hive=None):
        os.makedirs(self.device, exist_ok=True)
        path = os.path.join(self.device, "registry.txt")
        text = hive or ""
        # Word wrap is a setting of the editor; the other editors get it by option.
        text += "\n[HKEY_CURRENT_USER\\Software\\Fennowick\\Quillery]\n\"Word Wrap\"=dword:%08X\n\"Top Button Role\"=dword:00000002\n" % (
            1 if session == "type" else 0)
        # Written only when it differs, as a hive that is not rewritten at every start.
        old = None
        if os.path.exists(path):
            with open(path) as f:
                old = f.read()
        if old != text:
            with open(path, "w") as f:
                f.write(text)

    def keys(self, session, typed):
        if session == "find":
            return [chr(27) + "OR", "zanzibar", CR, ESC, "X", CTRL("s"), CTRL("q")]
        if session == "type":
            # The document is the largest the editor opens: the save says it no longer fits.
            return typed + [CTRL("s"), ESC, CTRL("q")]
        return [CTRL("q")]


class Nano(Editor):
    def __init__(self, root):
        super().__init__("nano", root)

    def argv(self, session, file):
        a = ["nano", "--ignorercfiles"] + (["--softwrap"] if session == "type" else [])
        return a + [file] if file else a

    def prepare(self, session, hive=None):
        pass

    def keys(self, session, typed):
        if session == "find":
            return [CTRL("w"), "zanzibar", CR, "X", CTRL("s"), CTRL("x")]
        if session == "type":
            return typed + [CTRL("s"), CTRL("x")]
        return [CTRL("x")]


class Vim(Editor):
    def __init__(self, root):
        super().__init__("vim", root)

    def argv(self, session, file):
        a = ["vim", "--clean"]
        return a + [file] if file else a

    def prepare(self, session, hive=None):
        pass

    def keys(self, session, typed):
        if session == "find":
            return ["/zanzibar", CR, "cwX", ESC, ":wq", CR]
        if session == "type":
            return ["i"] + typed + [ESC, ":wq", CR]
        return [":q", CR]


SESSIONS = {
    "find": "open a 28 KB file, find a word near the end, type, save, quit",
    "type": "%d keystrokes into a 28,671-character word-wrapped document, save, quit",
    "start": "start and quit",
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.normpath(os.path.join(here, "..", ".."))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(top, "build"), help="build folder holding quillery")
    p.add_argument("--runs", type=int, default=7,
                   help="interleaved runs per session and editor (median), after one warm-up run each")
    p.add_argument("--keys", type=int, default=500, help="keystrokes of the typing session")
    p.add_argument("--quiet", type=float, default=0.08, help="seconds of silence that end a screen update")
    p.add_argument("--hive-keys", type=int, default=20000, help="keys of the large hive")
    p.add_argument("--sessions", default="find,type,start,registry")
    p.add_argument("--only-quillery", action="store_true", help="run this editor alone")
    p.add_argument("--wrap", default="", help="command that starts this editor (a profiler), as one string")
    p.add_argument("--against", action="append", default=[], metavar="DIR",
                   help="another build folder of this editor, run interleaved with it (repeatable)")
    args = p.parse_args()

    runner = os.path.join(args.build, "bench", "session-runner")
    binary = os.path.join(args.build, "quillery")
    others = [os.path.join(d, "quillery") for d in args.against]
    for f in [runner, binary] + others:
        if not os.access(f, os.X_OK):
            sys.exit("missing %s: build it first (see bench/README.md)" % f)

    root = tempfile.mkdtemp(prefix="quillery-session-")
    try:
        editors = [Quillery(root, binary, wrap=args.wrap.split())]
        editors += [Quillery(root, b, "quillery@%s" % os.path.basename(os.path.dirname(os.path.abspath(b))),
                             args.wrap.split()) for b in others]
        if not args.only_quillery:
            editors.append(Nano(root))
            if shutil.which("vim"):
                editors.append(Vim(root))
            if not shutil.which("nano"):
                sys.exit("nano is needed: bash scripts/deps.sh installs it")
        rng = random.Random(1)
        docs = {"find": find_document(rng), "type": wrap_document(rng)}
        typed = typed_keys(args.keys)
        wanted = args.sessions.split(",")
        results = {}

        def one(editor, session, hive=None):
            file = None
            if session in docs:
                file = os.path.join(editor.home, session + ".txt")
                with open(file, "w", newline="") as f:
                    f.write(docs[session])
            editor.prepare(session, hive)
            cost = run_once(runner, editor.argv(session, file), editor.keys(session, typed), editor.env(),
                            editor.home, args.quiet)
            if file:
                with open(file, newline="") as f:
                    saved = f.read()
                want = ("X" in saved[-40:]) if session == "find" else saved.startswith("".join(typed))
                if not want:
                    raise Failed("%s did not save the %s session's edit" % (editor.name, session))
            return cost

        for session in [s for s in wanted if s in SESSIONS]:
            for e in editors:
                one(e, session)  # warm-up: caches, and each editor's files as they are after a first run
            for _ in range(args.runs):
                for e in editors:
                    results.setdefault((session, e.name), []).append(one(e, session))
        if "registry" in wanted:
            # One device per hive, so that neither is rewritten between runs.
            hives = {"empty hive": (Quillery(root, binary, "quillery-empty", args.wrap.split()), None),
                     "%d-key hive" % args.hive_keys: (Quillery(root, binary, "quillery-big", args.wrap.split()), big_hive(args.hive_keys))}
            for label, (q, hive) in hives.items():
                try:
                    one(q, "start", hive)
                    results[("registry", label)] = []
                except Failed as e:
                    results[("registry", label)] = str(e)
            time.sleep(0.2)  # the hives settle: a file changed a moment ago is never trusted to a cache
            for _ in range(args.runs):
                for label, (q, hive) in hives.items():
                    if isinstance(results.get(("registry", label)), str):
                        continue
                    try:
                        results[("registry", label)].append(one(q, "start", hive))
                    except Failed as e:
                        results[("registry", label)] = str(e)

        report(results, editors, args, wanted)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def median(runs, i):
    return statistics.median(r[i] for r in runs)


def report(results, editors, args, wanted):
    print("Session costs, medians of %d interleaved runs, %dx%d pseudo-terminal" % (args.runs, COLS, ROWS))
    print()
    print("| session | editor | CPU user+sys (ms) | x nano | peak RSS (MB) | x nano | page faults | terminal output (KB) |")
    print("|---|---|---|---|---|---|---|---|")
    for session, title in SESSIONS.items():
        if session not in wanted:
            continue
        title = title % args.keys if "%d" in title else title
        base = results.get((session, "nano"))
        for e in editors:
            runs = results.get((session, e.name))
            if not runs:
                continue
            cpu, rss = median(runs, 0), median(runs, 1)
            ratio = lambda v, i: "%.2f" % (v / median(base, i)) if base else ""  # noqa: E731
            print("| %s | %s | %.1f | %s | %.2f | %s | %.0f | %.0f |" % (
                title, e.name, cpu, ratio(cpu, 0), rss, ratio(rss, 1), median(runs, 2), median(runs, 3)))
    if "registry" in wanted:
        print()
        print("| registry (start and quit) | CPU user+sys (ms) | x empty hive | peak RSS (MB) | x empty hive |")
        print("|---|---|---|---|---|")
        base = results.get(("registry", "empty hive"))
        for (session, label), runs in results.items():
            if session != "registry":
                continue
            if isinstance(runs, str):
                print("| %s | %s | | | |" % (label, runs))
                continue
            if not runs:
                continue
            cpu, rss = median(runs, 0), median(runs, 1)
            ok = isinstance(base, list)
            print("| %s | %.1f | %s | %.2f | %s |" % (label, cpu, "%.2f" % (cpu / median(base, 0)) if ok else "",
                                                       rss, "%.2f" % (rss / median(base, 1)) if ok else ""))


if __name__ == "__main__":
    main()
