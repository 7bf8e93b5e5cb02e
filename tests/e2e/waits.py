"""Bounded waits of the Python test helpers, on the same time scale as the
shell helpers (QUILLERY_TEST_TIMEOUT_SCALE, default 1): a slow or crowded
machine stretches every budget alike. A wait that runs out raises Late with
what it saw, which ends a helper with that message unless caught."""
import os
import subprocess
import time


def _scale():
    text = os.environ.get("QUILLERY_TEST_TIMEOUT_SCALE", "1")
    try:
        value = float(text)
    except ValueError:
        value = 0
    if not value > 0:
        raise SystemExit("FAIL: QUILLERY_TEST_TIMEOUT_SCALE must be a positive number, not %r" % text)
    return value


SCALE = _scale()


def scaled(seconds):
    return seconds * SCALE


class Late(SystemExit):
    """A bounded wait ran out: uncaught, the helper ends with its message."""


def until(cond, seconds, what, seen=None, step=0.05):
    """Polls cond() until it is true; past the scaled budget raises Late
    naming what was awaited and what seen() shows then."""
    end = time.monotonic() + scaled(seconds)
    while not cond():
        if time.monotonic() >= end:
            if cond():
                return
            detail = seen() if seen else None
            raise Late("%s (after %.0f s)%s" % (what, scaled(seconds), "\n" + detail if detail else ""))
        time.sleep(step)


def process_state(pid):
    """The state of a process and a stack of each of its threads (gdb)."""
    out = []
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
        with open("/proc/%d/wchan" % pid) as f:
            wchan = f.read().strip()
        out.append("process %d: state %s, waiting in %s" % (pid, state, wchan or "-"))
    except OSError:
        return "process %d: gone" % pid
    try:
        r = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "thread apply all bt"],
                           capture_output=True, text=True, timeout=60)
        out += [l for l in r.stdout.splitlines() + r.stderr.splitlines()
                if l.startswith(("Thread", "#")) or "ptrace" in l or "not permitted" in l]
    except (OSError, subprocess.TimeoutExpired) as e:
        out.append("(no stack: %s)" % e)
    return "\n".join(out)


def run(cmd, seconds, **kw):
    """subprocess.run with a scaled time limit; past it, the stacks of the
    process (and its children) are taken, it is killed, and Late is raised."""
    inp = kw.pop("input", None)
    with subprocess.Popen(cmd, stdin=subprocess.PIPE if inp is not None else kw.pop("stdin", None), **kw) as p:
        try:
            out, err = p.communicate(inp, timeout=scaled(seconds))
        except subprocess.TimeoutExpired:
            pids = [p.pid] + children(p.pid)
            state = "\n".join(process_state(pid) for pid in pids)
            for pid in pids:
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            p.communicate()
            raise Late("still running after %.0f s: %s\n%s" % (scaled(seconds), " ".join(cmd), state))
    return subprocess.CompletedProcess(cmd, p.returncode, out, err)


def children(pid):
    """Every descendant of pid."""
    found = []
    todo = [pid]
    while todo:
        parent = todo.pop()
        try:
            with open("/proc/%d/task/%d/children" % (parent, parent)) as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        found += kids
        todo += kids
    return found
