#!/usr/bin/env python3
"""Writes the linker scripts that put the code and read-only data whole sessions use in one place.

The kernel pages a program in by blocks around each touched page, so code
that runs and data that is read are cheaper in memory and start-up when they
lie together rather than spread among what rarely runs (the rest of ICU and
the C++ runtime). This runs the benchmark sessions once under callgrind,
takes every function of the program that ran, finds the input section that
holds it in the link map and writes one line per section, the functions
every session runs first (os/start/hot-text.ld). Then it runs them once
more under valgrind's lackey, takes every address of .rodata read, and does
the same for the read-only data (os/start/hot-data.ld).

    python3 tools/hottext.py [--build build]

Needs valgrind and a build with QUILLERY_STATIC_LIBS (it writes quillery.map).
Run it again when much of the code changed: a line that no longer matches a
section does nothing, so a stale script costs pages, never correctness.
"""
import argparse
import bisect
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile

HEADER = """\
/* The code whole sessions run, together at the start of the program's code
   (written by tools/hottext.py from callgrind profiles of the benchmark
   sessions; the functions every session runs come first). */
SECTIONS
{
  .text.hot :
  {
"""
FOOTER = """\
  }
}
INSERT BEFORE .text;
"""

DATA_HEADER = """\
/* The read-only data whole sessions read, together at the start of the
   program's read-only data (written by tools/hottext.py from lackey traces of
   the benchmark sessions; what every session reads comes first). */
SECTIONS
{
  .rodata.hot :
  {
"""
DATA_FOOTER = """\
  }
}
INSERT BEFORE .rodata;
"""

# Where valgrind loads a position-independent program on x86-64.
VALGRIND_BASE = 0x108000


def run_sessions(top, build, keys, wrap, quiet="1.0", sessions=None):
    """Runs the benchmark sessions (all when None) once under wrap."""
    subprocess.run([sys.executable, os.path.join(top, "bench", "session", "session.py"), "--build", build,
                    "--only-quillery", "--runs", "1", "--quiet", quiet, "--keys", str(keys), "--hive-keys", "2000",
                    "--wrap", wrap] + (["--sessions", sessions] if sessions else []),
                   check=True, stdout=subprocess.DEVNULL)


def profiles(top, build, folder, keys):
    """Runs the sessions under callgrind; returns the profile files."""
    run_sessions(top, build, keys,
                 "valgrind --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file=%s/cg.%%p" % folder)
    return sorted(glob.glob(os.path.join(folder, "cg.*")))


def data_read(top, build, folder, keys, sections):
    """Per session run, the input sections (indexes into sections) whose data was read."""
    starts = [sec[0] for sec in sections]
    low, high = sections[0][0], sections[-1][0] + sections[-1][1]
    runs = []
    # One session at a time: a trace is hundreds of megabytes.
    for session in ("start", "type", "find", "registry"):
        for f in glob.glob(os.path.join(folder, "lk.*")):
            os.remove(f)
        run_sessions(top, build, keys, "valgrind --tool=lackey --trace-mem=yes --log-file=%s/lk.%%p" % folder,
                     "2.0", session)
        for path in sorted(glob.glob(os.path.join(folder, "lk.*"))):
            read = set()
            with open(path, errors="replace") as f:
                for line in f:
                    if line[:2] not in (" L", " M"):
                        continue
                    a = int(line[3:line.index(",")], 16) - VALGRIND_BASE
                    if low <= a < high:
                        i = bisect.bisect_right(starts, a) - 1
                        if a < sections[i][0] + sections[i][1]:
                            read.add(i)
            runs.append(read)
    return runs


def functions_run(path, binary):
    """Names of the functions of binary that ran, from one callgrind profile."""
    names, objects, ran, obj = {}, {}, set(), None
    spec = re.compile(r"^(c?fn|c?ob)=\((\d+)\)(?: (.*))?$")
    with open(path, errors="replace") as f:
        for line in f:
            m = spec.match(line.rstrip("\n"))
            if not m:
                continue
            kind, key, name = m.groups()
            table = objects if kind.endswith("ob") else names
            if name is not None:
                table[key] = name
            if kind == "ob":
                obj = objects[key]
            elif kind == "fn" and obj in (binary, "???"):
                # valgrind names no object for code outside .text (the section this
                # script fills); the names are checked against the binary's anyway.
                ran.add(names[key])
    return ran


def input_sections(map_path, outputs):
    """(start, size, section, file) of every input section of the named output sections."""
    out, inside, pending = [], False, None
    with open(map_path) as f:
        for line in f:
            if not line.startswith(" "):
                inside = line.split()[0] in outputs if line.strip() else False
                pending = None
                continue
            if not inside:
                continue
            parts = line.split()
            if line.startswith(" .") or line.startswith(" *"):
                if line.startswith(" *"):
                    pending = None
                    continue
                pending = parts[0]
                parts = parts[1:]
            if pending and len(parts) >= 3 and parts[0].startswith("0x") and parts[1].startswith("0x"):
                size = int(parts[1], 16)
                if size:
                    out.append((int(parts[0], 16), size, pending, " ".join(parts[2:])))
                pending = None
    return sorted(out)


GENERIC = re.compile(r"^\.(text(\.unlikely|\.hot|\.startup|\.exit)?|rodata(\.str\d+\.\d+|\.cst\d+)?)$")


def pattern(section, file):
    """A linker-script line naming this input section."""
    # A function's or object's own section has a name of its own; a whole object's
    # .text or .rodata, or its share of merged strings or constants, needs its file.
    if not GENERIC.match(section):
        return "*(%s)" % section
    m = re.match(r"^(.*)\((.*)\)$", file)
    if m:
        return "*%s:%s(%s)" % (os.path.basename(m.group(1)), m.group(2), section)
    return "*%s(%s)" % (os.path.basename(file), section)


def main():
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(top, "build"))
    p.add_argument("--out", default=os.path.join(top, "os", "start", "hot-text.ld"))
    p.add_argument("--out-data", default=os.path.join(top, "os", "start", "hot-data.ld"))
    p.add_argument("--keys", type=int, default=100, help="keystrokes of the typing session")
    args = p.parse_args()
    binary = os.path.realpath(os.path.join(args.build, "quillery"))
    map_path = os.path.join(args.build, "quillery.map")
    if not os.path.exists(map_path):
        sys.exit("missing %s: configure with QUILLERY_STATIC_LIBS=ON and build quillery" % map_path)

    with tempfile.TemporaryDirectory(prefix="quillery-hottext-") as folder:
        runs = [functions_run(f, binary) for f in profiles(top, args.build, folder, args.keys)]
    if not runs:
        sys.exit("no profiles were written")
    count = collections.Counter(name for ran in runs for name in ran)

    addresses = collections.defaultdict(list)
    nm = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    for line in nm.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            addresses[parts[2]].append(int(parts[0], 16))

    sections = input_sections(map_path, (".text", ".text.hot"))
    starts = [s[0] for s in sections]
    known = sum(1 for name in count if name in addresses)
    if known < len(count) // 2:
        sys.exit("only %d of the %d functions run are in %s: rebuild it and run this again" % (known, len(count), binary))
    used = collections.Counter()
    for name, n in count.items():
        for a in addresses.get(name, ()):
            i = bisect.bisect_right(starts, a) - 1
            if i >= 0 and a < sections[i][0] + sections[i][1]:
                used[i] = max(used[i], n)
    write(args.out, HEADER, sections, used, FOOTER, len(runs))

    # The read-only data; ICU's packages have blocks of their own (icu-data.ld).
    data = input_sections(map_path, (".rodata", ".rodata.hot"))
    with tempfile.TemporaryDirectory(prefix="quillery-hotdata-") as folder:
        runs = data_read(top, args.build, folder, 20, data)
    used = collections.Counter(i for read in runs for i in read)
    if len(used) < 10:
        sys.exit("hardly any read-only data of %s was read: is valgrind's load address still %#x?"
                 % (binary, VALGRIND_BASE))
    write(args.out_data, DATA_HEADER, data, used, DATA_FOOTER, len(runs))


def write(path, header, sections, used, footer, runs):
    """The script: one line per section used, by the runs that used it (most first), then by address."""
    rank = {}
    for i, n in used.items():
        key = pattern(sections[i][2], sections[i][3])
        best = (-n, sections[i][0])
        rank[key] = min(rank.get(key, best), best)
    lines = sorted(rank, key=lambda k: rank[k])
    with open(path, "w") as f:
        f.write(header)
        f.writelines("    %s\n" % line for line in lines)
        f.write(footer)
    print("%s: %d sections, from %d runs" % (path, len(lines), runs))


if __name__ == "__main__":
    main()
