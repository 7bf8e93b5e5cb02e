#!/usr/bin/env python3
"""Kills the real editor at every system call of a write, one call per run,
and checks that the file on disk is each time whole: its old content or its
new one, never a mix.

Six writes: a save, a save in place, the work file, the hand-off file, the
registry hive, the draft of unsaved text.
For each, one traced run (strace -y) lists the calls that touch the file or
its temporary companion; then one run per listed call kills the editor right
there (strace -e inject=CALL:signal=KILL:when=N)."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

import waits

BUILD = sys.argv[1]
BIN = os.path.join(BUILD, "quillery")
CALLS = ("openat,write,pwrite64,ftruncate,fallocate,fsync,fdatasync,fchmod,fchown,close,"
         "rename,renameat,renameat2,link,linkat,unlink,unlinkat,flock,copy_file_range,msync")
WORK = tempfile.mkdtemp(prefix="quillery-crash-")
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", XDG_STATE_HOME=os.path.join(WORK, "state"))
# The leak checker cannot run under a tracer; the other tests look for leaks.
ENV["ASAN_OPTIONS"] = (ENV.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
failures = []


def run(args, script, inject=None, trace=None):
    cmd = ["strace", "-qq"]
    if trace:
        cmd += ["-y", "-o", trace, "-e", "trace=" + CALLS]
    else:
        cmd += ["-o", "/dev/null"]
    if inject:
        name, n = inject
        cmd += ["-e", "trace=" + name, "-e", "inject=%s:signal=KILL:when=%d" % (name, n)]
    cmd += [BIN, "--display", "null"] + args
    p = waits.run(cmd, 60, input=script.encode(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=ENV)
    return p.returncode


def calls_touching(trace, marker, always=()):
    """(name, ordinal) of every listed call whose arguments name marker, and
    the renames among them. Only the renames are counted the same in every
    run: the registry reads again a file changed in the last moments, so how
    many opens a run makes depends on timing."""
    seen = {}
    found = []
    renames = []
    with open(trace, errors="replace") as f:
        for line in f:
            if "(" not in line or line.startswith("+++") or line.startswith("---"):
                continue
            name = line.split("(", 1)[0].strip()
            if not name or not name.replace("_", "").isalnum():
                continue
            seen[name] = seen.get(name, 0) + 1
            if marker in line or name in always:
                found.append((name, seen[name]))
                if name.startswith("rename"):
                    renames.append((name, seen[name]))
    return found, renames


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def check_write(label, prepare, args, script, target, marker, allowed_extra=(), kept=None):
    """prepare() resets the files; returns the old content of target.
    kept(now, new), where given, accepts a file that is neither old nor new
    when the whole new text is kept elsewhere."""
    old = prepare()
    trace = os.path.join(WORK, "trace.txt")
    rc = run(args, script, trace=trace)
    if rc != 0:
        failures.append("%s: the reference run ended with %d" % (label, rc))
        return
    new = read(target)
    points, renames = calls_touching(trace, marker)
    if not points:
        failures.append("%s: no system call touched %s" % (label, marker))
        return
    allowed = {old, new} | set(allowed_extra)
    # Several whole writes in one run (the registry): killed as it is about to
    # replace the file, a run leaves what the write before it made, whole.
    for name, n in renames:
        prepare()
        run(args, script, inject=(name, n))
        allowed.add(read(target))
    killed = 0
    mixed = 0
    for name, n in points:
        prepare()
        rc = run(args, script, inject=(name, n))
        if rc in (-signal.SIGKILL, 128 + signal.SIGKILL):
            killed += 1
        now = read(target)
        if now not in allowed and kept and kept(now, new):
            mixed += 1
        elif now not in allowed:
            failures.append("%s: killed at %s #%d, the file holds %r" % (label, name, n, (now or b"")[:80]))
    if killed * 2 < len(points):
        failures.append("%s: only %d of %d runs were killed" % (label, killed, len(points)))
    print("%s: %d crash points, %d killed, file whole each time%s"
          % (label, len(points), killed, ", or its new text kept beside it %d times" % mixed if kept else ""))


def fresh_device(name):
    dev = os.path.join(WORK, name)
    shutil.rmtree(dev, ignore_errors=True)
    os.makedirs(os.path.join(dev, "Temp"), mode=0o700)
    os.chmod(dev, 0o700)
    return dev


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ---- a save over an existing file ----
docs = os.path.join(WORK, "docs")
os.makedirs(docs)
doc = os.path.join(docs, "doc.txt")
OLD_DOC = b"old line one\r\nold line two, a good deal longer than what is typed\r\n" * 20


def prepare_save():
    fresh_device("dev-save")
    write(doc, OLD_DOC)
    return OLD_DOC


check_write("save", prepare_save, ["--device", os.path.join(WORK, "dev-save"), "--shell", "HPC", doc],
            "key ctrl+a\ntype shorter\nkey ctrl+s\nkey ctrl+q\n", doc, docs)

# ---- a save written in place (a hard-linked file): the new text first ----
# It goes to a temporary file beside the document, then over the old content
# from the start, then the end is cut: a kill in between leaves new text and
# an old tail in the document, and the whole new text beside it.
linked_dir = os.path.join(WORK, "linked")
os.makedirs(linked_dir)
linked = os.path.join(linked_dir, "doc.txt")
second_name = os.path.join(WORK, "second-name.txt")


def prepare_in_place():
    fresh_device("dev-in-place")
    for leftover in os.listdir(linked_dir):
        os.unlink(os.path.join(linked_dir, leftover))
    if os.path.exists(second_name):
        os.unlink(second_name)
    write(linked, OLD_DOC)
    os.link(linked, second_name)
    return OLD_DOC


def kept_beside(now, new):
    if not now or not now.startswith(new) or now[len(new):] != OLD_DOC[len(new):]:
        return False
    return any(read(os.path.join(linked_dir, name)) == new for name in os.listdir(linked_dir) if name != "doc.txt")


check_write("save in place", prepare_in_place, ["--device", os.path.join(WORK, "dev-in-place"), "--shell", "HPC", linked],
            "key ctrl+a\ntype shorter\nkey ctrl+s\nkey ctrl+q\n", linked, "linked", kept=kept_beside)
if os.stat(linked).st_ino != os.stat(second_name).st_ino:
    failures.append("save in place: the hard link was split")

# ---- the work file at a close on the palm-size shell ----
OLD_WORK = b"0 0 0 0 \r\nolder text"


def prepare_work():
    dev = fresh_device("dev-work")
    write(os.path.join(dev, "Temp", "quilx.wrk"), OLD_WORK)
    return OLD_WORK


check_write("work file", prepare_work, ["--device", os.path.join(WORK, "dev-work"), "--shell", "PocketPC"],
            "type unsaved words \nkey ctrl+q\n", os.path.join(WORK, "dev-work", "Temp", "quilx.wrk"),
            "quilx", allowed_extra=(None,))

# ---- the registry hive, written at the end of a run ----
OLD_HIVE = b'; Device registry.\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"Kept"=dword:00000007\n'


def prepare_hive():
    dev = fresh_device("dev-hive")
    write(os.path.join(dev, "registry.txt"), OLD_HIVE)
    return OLD_HIVE


hive = os.path.join(WORK, "dev-hive", "registry.txt")
check_write("hive", prepare_hive, ["--device", os.path.join(WORK, "dev-hive"), "--shell", "HPC"],
            "key ctrl+q\n", hive, "registry")

# ---- the draft of unsaved text ----
# Written through a mapped file, so most of a write is stores to memory, not
# system calls; killed at each call of its life (made, sized, flushed), the
# draft holds no record, or the whole one before, or the whole new one.
M64 = (1 << 64) - 1
P1, P2 = 0x9E3779B185EBCA87, 0xC2B2AE3D27D4EB4F
SLOT, SLOTS = 160 * 1024, 3


def draft_hash(data, seed):
    total = [seed, seed ^ P1, seed ^ P2, ~seed & M64]
    weighted = [0, 0, 0, 0]
    at = 0
    while at + 32 <= len(data):
        for i in range(4):
            total[i] = (total[i] + int.from_bytes(data[at + i * 8:at + i * 8 + 8], "little")) & M64
            weighted[i] = (weighted[i] + total[i]) & M64
        at += 32
    h = seed ^ (len(data) * P1 & M64)
    for i in range(4):
        h = ((h ^ total[i]) * P1) & M64
        h = ((h ^ weighted[i]) * P2) & M64
    for b in data[at:]:
        h = ((h ^ b) * P1) & M64
    h ^= h >> 29
    h = h * P2 & M64
    return h ^ (h >> 32)


def draft_text(path):
    """The text of the newest whole record, or None."""
    data = read(path)
    best = None
    for s in range(SLOTS):
        head = data[s * SLOT:s * SLOT + 64] if data else b""
        if len(head) < 64:
            break
        magic, version, seq = struct.unpack_from("<IIQ", head)
        path_units, text_units = struct.unpack_from("<II", head, 44)
        checksum = struct.unpack_from("<Q", head, 56)[0]
        if magic != 0x46524451 or version != 1 or path_units + text_units > (SLOT - 64) // 2:
            continue
        units = data[s * SLOT + 64:s * SLOT + 64 + 2 * (path_units + text_units)]
        if draft_hash(units, draft_hash(head[:56], 0)) != checksum:
            continue
        if best is None or seq > best[0]:
            best = (seq, units[2 * path_units:].decode("utf-16-le"))
    return best and best[1]


dev_draft = os.path.join(WORK, "dev-draft")
DRAFT_ARGS = ["--device", dev_draft, "--shell", "HPC"]
DRAFT_SCRIPT = "type first words\nwait 1500\ntype , more\nterm\n"
fresh_device("dev-draft")
trace = os.path.join(WORK, "trace-draft.txt")
if run(DRAFT_ARGS, DRAFT_SCRIPT, trace=trace) != 0:
    failures.append("draft: the reference run failed")
draft_name = os.path.join(dev_draft, "Temp", "quilx-1.drf")
if draft_text(draft_name) != "first words, more":
    failures.append("draft: the reference run kept %r" % draft_text(draft_name))
points, _ = calls_touching(trace, "quilx-", always=("msync",))
killed = 0
for name, n in points:
    fresh_device("dev-draft")
    rc = run(DRAFT_ARGS, DRAFT_SCRIPT, inject=(name, n))
    killed += rc in (-signal.SIGKILL, 128 + signal.SIGKILL)
    drafts = [f for f in os.listdir(os.path.join(dev_draft, "Temp")) if f.endswith(".drf")]
    texts = [draft_text(os.path.join(dev_draft, "Temp", f)) for f in drafts]
    if any(t not in (None, "first words", "first words, more") for t in texts):
        failures.append("draft: killed at %s #%d, the draft holds %r" % (name, n, texts))
if not points or killed * 2 < len(points):
    failures.append("draft: %d crash points, %d killed" % (len(points), killed))
print("draft: %d crash points, %d killed, a whole record each time" % (len(points), killed))

# ---- the hand-off file of a second start ----
dev = fresh_device("dev-handoff")
first_err = open(os.path.join(WORK, "first.err"), "wb")
first = subprocess.Popen([BIN, "--display", "null", "--device", dev, "--shell", "PocketPC"],
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=first_err, env=ENV)
def first_err_text():
    first_err.flush()
    return open(first_err.name, errors="replace").read()[-2000:]


try:
    # The first instance can be found once it has published its window; on a
    # loaded machine (a sanitizer build beside other tests) that takes a while.
    run_dir = os.path.join(dev, "run")

    def published():
        if first.poll() is not None:
            raise waits.Late("hand-off: the first instance ended (%d): %s" % (first.returncode, first_err_text()))
        return os.path.isdir(run_dir) and any(n.endswith(".win") for n in os.listdir(run_dir))
    waits.until(published, 60, "hand-off: the first instance published no window",
                lambda: waits.process_state(first.pid))
    handoff = os.path.join(dev, "Temp", "quilx.tmp")
    OLD_HANDOFF = "\\Temp\\an earlier and much longer name.txt\0".encode("utf-16-le")
    CMD = "\\Temp\\b.txt"

    def prepare_handoff():
        write(handoff, OLD_HANDOFF)
        return OLD_HANDOFF

    # The writer writes over the beginning only; what lies behind the NUL stays.
    new_prefix = (CMD + "\0").encode("utf-16-le")
    expected = new_prefix + OLD_HANDOFF[len(new_prefix):]
    trace = os.path.join(WORK, "trace-handoff.txt")

    def taken():
        """A finished hand-off is read and deleted by the running instance,
        maybe late on a loaded machine: it must not take the next run's file."""
        waits.until(lambda: not os.path.exists(handoff), 60,
                    "hand-off: the running instance did not take a finished hand-off",
                    lambda: waits.process_state(first.pid))

    def handed_over():
        """A start that hands over and is not killed: once its file is
        taken, the instance has taken every hand-off announced before it."""
        run(["--device", dev, "--shell", "PocketPC", CMD], "key ctrl+q\n")
        taken()

    # Until the first instance can be found, a second start runs by itself;
    # the first that hands over lists the calls on the hand-off file.
    points = []

    def traced():
        prepare_handoff()
        run(["--device", dev, "--shell", "PocketPC", CMD], "key ctrl+q\n", trace=trace)
        points[:] = calls_touching(trace, "quilx.tmp")[0]
        return points
    waits.until(traced, 60, "hand-off: no second start found the first instance",
                lambda: waits.process_state(first.pid))
    taken()
    # Calls of the running instance's receiving side are not in this trace.
    killed = 0
    for name, n in points:
        prepare_handoff()
        rc = run(["--device", dev, "--shell", "PocketPC", CMD], "key ctrl+q\n", inject=(name, n))
        was_killed = rc in (-signal.SIGKILL, 128 + signal.SIGKILL)
        killed += was_killed
        now = read(handoff)
        # Killed after it announced the hand-off (how many calls come first
        # varies from run to run), the instance may have taken the file
        # already: that is a whole hand-off too.
        if was_killed and now not in (OLD_HANDOFF, expected, None):
            failures.append("hand-off: killed at %s #%d, the file holds %r" % (name, n, now))
        elif not was_killed and now not in (expected, None):
            failures.append("hand-off: a run not killed at %s #%d left %r" % (name, n, now))
        # A whole hand-off may have been announced and not yet taken: a start
        # that is not killed makes sure it is, before the next run's file.
        if now == expected:
            handed_over()
    if not points or killed * 2 < len(points):
        failures.append("hand-off: %d crash points, %d killed" % (len(points), killed))
    print("hand-off: %d crash points, %d killed, file whole each time" % (len(points), killed))
except waits.Late as e:
    failures.append(str(e))
finally:
    first.kill()
    first.wait()
    first_err.close()

shutil.rmtree(WORK, ignore_errors=True)
for f in failures:
    print("FAIL:", f)
print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
sys.exit(1 if failures else 0)
