#!/usr/bin/env python3
"""Writes the linker script that puts the code whole sessions run in one place.

The kernel pages a program in by blocks around each touched page, so code
that runs is cheaper in memory and start-up when it lies together rather than
spread among what rarely runs (the rest of ICU and the C++ runtime). This
runs the benchmark sessions under callgrind, takes every function of the
program that ran, finds the input section that holds it in the link map and
writes one line per section, the functions every session runs first
(os/start/hot-text.ld).

    python3 tools/hottext.py [--build build]           writes the list
    python3 tools/hottext.py --check [--build build]   fails when the list no
        longer covers the code the sessions run (a test runs it)

Needs valgrind and a build with QUILLERY_STATIC_LIBS (it writes quillery.map).
A line that no longer matches a section does nothing, so a stale list costs
pages, never correctness: the check is what says it went stale.
"""
import argparse
import bisect
import collections
import glob
import os
import re
import shutil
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

def run_sessions(top, build, keys, wrap, runs, quiet="1.0", sessions=None):
    """Runs the benchmark sessions (all when None) under wrap: a first run each, and runs more."""
    subprocess.run([sys.executable, os.path.join(top, "bench", "session", "session.py"), "--build", build,
                    "--only-quillery", "--runs", str(runs), "--quiet", quiet, "--keys", str(keys), "--hive-keys", "2000",
                    "--wrap", wrap] + (["--sessions", sessions] if sessions else []),
                   check=True, stdout=subprocess.DEVNULL)


def profiles(top, build, folder, keys, runs=1):
    """Runs the sessions under callgrind; returns the profile files."""
    run_sessions(top, build, keys,
                 "valgrind -q --tool=callgrind --demangle=no --dump-instr=no --callgrind-out-file=%s/cg.%%p" % folder,
                 runs)
    return sorted(glob.glob(os.path.join(folder, "cg.*")))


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


def output_section(map_path, name):
    """(start, size) of an output section of the link map, or None."""
    with open(map_path) as f:
        lines = iter(f)
        for line in lines:
            parts = line.split()
            if not parts or line.startswith(" ") or parts[0] != name:
                continue
            if len(parts) < 3:  # a long name puts the address on the next line
                parts = [name] + next(lines).split()
            return int(parts[1], 16), int(parts[2], 16)
    return None


def function_addresses(binary):
    """Every code symbol of binary: name -> [address]."""
    addresses = collections.defaultdict(list)
    nm = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    for line in nm.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            addresses[parts[2]].append(int(parts[0], 16))
    return addresses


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


# The kernel maps a program's code in blocks of this size around each page touched.
BLOCK = 64 * 1024


def check(top, args, binary, map_path):
    """Fails when code the sessions run lies outside the list, in more blocks than allowed."""
    hot = output_section(map_path, ".text.hot")
    if not hot:
        sys.exit("%s has no .text.hot: the program was linked without os/start/hot-text.ld" % map_path)
    with tempfile.TemporaryDirectory(prefix="quillery-hotcheck-") as folder:
        # The first run of each session is enough to see what runs.
        runs = [functions_run(f, binary) for f in profiles(top, args.build, folder, args.keys, 0)]
    if not runs:
        sys.exit("no profiles were written")
    addresses = function_addresses(binary)
    ran = set().union(*runs)
    known = [name for name in ran if name in addresses]
    if len(known) < len(ran) // 2:
        sys.exit("only %d of the %d functions run are in %s: rebuild it" % (len(known), len(ran), binary))
    inside = lambda a: hot[0] <= a < hot[0] + hot[1]  # noqa: E731
    # A name can stand for several functions (anonymous namespaces): one in the list is enough.
    cold = {name: min(addresses[name]) for name in known if not any(inside(a) for a in addresses[name])}
    hot_blocks = set(range(hot[0] // BLOCK, (hot[0] + hot[1] - 1) // BLOCK + 1))
    blocks = {a // BLOCK for a in cold.values()} - hot_blocks
    print("%d functions ran in %d profiles; %d of them outside the list of hot code, in %d blocks of %d KB "
          "beside it (at most %d allowed)" % (len(known), len(runs), len(cold), len(blocks), BLOCK // 1024, args.allow))
    if len(blocks) <= args.allow:
        return
    names = sorted(cold, key=cold.get)
    shown = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    for name, pretty in list(zip(names, shown))[:40]:
        print("  %#x %s" % (cold[name], pretty or name))
    if len(names) > 40:
        print("  ... and %d more" % (len(names) - 40))
    sys.exit("os/start/hot-text.ld no longer covers the code the benchmark sessions run: "
             "write it again with python3 tools/hottext.py (see bench/README.md)")


def main():
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build", default=os.path.join(top, "build"))
    p.add_argument("--out", default=os.path.join(top, "os", "start", "hot-text.ld"))
    p.add_argument("--keys", type=int, default=100, help="keystrokes of the typing session")
    p.add_argument("--check", action="store_true",
                   help="write nothing; fail when code the sessions run lies outside the list")
    p.add_argument("--allow", type=int, default=1,
                   help="with --check, blocks of code run outside the list that are tolerated")
    args = p.parse_args()
    binary = os.path.realpath(os.path.join(args.build, "quillery"))
    map_path = os.path.join(args.build, "quillery.map")
    if not shutil.which("valgrind"):
        sys.exit("valgrind is missing (scripts/deps.sh installs it)")
    if not os.path.exists(map_path):
        sys.exit("missing %s: configure with QUILLERY_STATIC_LIBS=ON and build quillery" % map_path)
    if args.check:
        check(top, args, binary, map_path)
        return

    with tempfile.TemporaryDirectory(prefix="quillery-hottext-") as folder:
        runs = [functions_run(f, binary) for f in profiles(top, args.build, folder, args.keys)]
    if not runs:
        sys.exit("no profiles were written")
    count = collections.Counter(name for ran in runs for name in ran)

    addresses = function_addresses(binary)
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
