# The draft reaches the disk (msync of its mapped file) about a second after
# the last change, long before the program ends, and once more at an ending
# signal: traced with strace, timed from the read that brought the last key.
source "$(dirname "$0")/lib.sh"
command -v strace > /dev/null || { echo "strace is missing (scripts/deps.sh installs it)"; exit 1; }
python3 - "$BIN" "$DEVICE" "$WORK/trace" <<'PY' || fail "see above"
import os, re, subprocess, sys
import waits
binary, device, trace = sys.argv[1:4]
p = subprocess.Popen(["strace", "-f", "-tt", "-e", "trace=read,write,pwrite64,msync,fdatasync,fsync", "-o", trace,
                      binary, "--device", device, "--shell", "HPC", "--display", "null"],
                     stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def secs(line):
    h, m, s = re.search(r"(\d+):(\d+):(\d+\.\d+)", line).groups()
    return int(h) * 3600 + int(m) * 60 + float(s)
def times():
    """When the last keys were read, when the ending signal's script line was,
    and every msync."""
    key = term = None
    syncs = []
    if not os.path.exists(trace):
        return key, term, syncs
    for line in open(trace):
        if re.search(r"read\(0, \"type the last keys", line): key = secs(line)
        elif re.search(r"read\(0, \"type more", line): term = secs(line)
        elif " msync(" in line and "= 0" in line: syncs.append(secs(line))
    return key, term, syncs
def tail():
    return "".join(open(trace).readlines()[-15:]) if os.path.exists(trace) else "no trace"
p.stdin.write(b"type the last keys\n"); p.stdin.flush()
# The flush must come by itself, with no further input.
def flushed():
    key, _, syncs = times()
    return key is not None and any(t > key for t in syncs)
try:
    waits.until(flushed, 10, "no flush after the last key", tail)
except waits.Late as e:
    p.kill()
    sys.exit(str(e))
p.stdin.write(b"type more\nterm\n"); p.stdin.flush()
p.stdin.close()
try:
    waits.until(lambda: p.poll() is not None, 30, "the editor did not end at the signal",
                lambda: waits.process_state(p.pid) + "\n" + tail())
except waits.Late as e:
    p.kill()
    sys.exit(str(e))
key, term, syncs = times()
if key is None or term is None:
    print("the trace lacks the script reads"); sys.exit(1)
between = [t for t in syncs if key < t < term]
if not between:
    print("no flush between the last key and the signal"); sys.exit(1)
delay = between[0] - key
print("last key to flush: %.3f s" % delay)
if delay > waits.scaled(2.0):  # the timer is 0.9 s; a loaded machine may be late
    print("flushed too late"); sys.exit(1)
if not [t for t in syncs if t >= term]:
    print("no flush of the keys typed right before the signal"); sys.exit(1)
PY
ls "$DEVICE"/Temp/quilx-*.drf > /dev/null || fail "no draft kept"
echo "1 passed, 0 failed"
