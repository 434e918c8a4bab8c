#!/bin/sh
# Key latency while recovery copies are kept: typing 2,000 keys into a
# 60 MB buffer (1,000,000 lines) with the editor's recovery copies on and
# off, beside vim with its swap file, each in a pseudo-terminal of 24x80.
# Keys go one at a time: each is sent once the screen has answered the one
# before; its latency is the time until the last byte of that answer (the
# program then stays quiet for QUIET seconds, which is not counted). A
# copy written after a burst of changes delays the next key, so it shows
# in the highest latencies.
# Reports per program the median, p99 and largest key latency, and the
# ratio of the editor's median with copies on to off.
#
# usage: bench/recovery_compare.sh [path/to/quelt] [work directory]
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/quelt}
work=${2:-/tmp/quelt-recovery-compare}
[ -x "$bin" ] || { echo "no editor binary at $bin (build it first)"; exit 1; }
mkdir -p "$work"
export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "$bin" "$work" <<'EOF'
import os, random, shutil, sys, time
from ptyrun import PtyRun

binary, work = sys.argv[1], sys.argv[2]
big = os.path.join(work, "sixty-mb.txt")
KEYS = 2000
QUIET = 0.004

def make_file():
    if os.path.exists(big):
        return
    rnd = random.Random(1)
    alphabet = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:()"
    pool = ["".join(rnd.choice(alphabet) for _ in range(rnd.randint(50, 68))) for _ in range(5000)]
    with open(big, "w") as f:
        f.write("FIRSTLINE " + "x" * 50 + "\n")
        for i in range(999999):
            f.write(pool[i % len(pool)] + "\n")

class Run(PtyRun):
    keep = 4096

    def __init__(self, argv, env):
        super().__init__(argv, dict(env, TERM="xterm"))

    def wait(self, marker, timeout=300):
        end = time.monotonic() + timeout
        while marker not in self.out:
            if time.monotonic() > end:
                raise RuntimeError("timed out waiting for %r" % marker)
            self.read_some(1)

    def settle(self, quiet=1.0):
        while self.read_some(quiet):
            pass

    def key(self, k):
        t0 = time.monotonic()
        os.write(self.fd, k)
        if not self.read_some(60):
            raise RuntimeError("no answer to a key")
        last = time.monotonic()
        while self.read_some(QUIET):
            last = time.monotonic()
        return last - t0

def type_keys(argv, env, before=b""):
    home = os.path.join(work, "home")
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = dict(env, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"))
    if "rc" in env:
        with open(os.path.join(home, ".queltrc"), "w") as f:
            f.write(env.pop("rc"))
    target = os.path.join(work, "edit.txt")
    shutil.copyfile(big, target)
    r = Run(argv + [target], env)
    r.wait(b"FIRSTLINE")
    r.settle()
    if before:
        os.write(r.fd, before)
        r.settle()
    lat = [r.key(b"x") for _ in range(KEYS)]
    r.kill()
    os.unlink(target)
    for name in os.listdir(work):  # vim's swap file
        if name.startswith(".edit.txt.sw"):
            os.unlink(os.path.join(work, name))
    lat.sort()
    return lat[len(lat) // 2], lat[int(len(lat) * 0.99)], lat[-1]

make_file()
print("file: %s (%.1f MB, 1000000 lines); %d keys, one at a time" % (big, os.path.getsize(big) / 1e6, KEYS))
print("%-26s %12s %12s %12s" % ("program", "median (ms)", "p99 (ms)", "max (ms)"))
cases = [
    ("quelt, recovery copies on", [binary], {"rc": "set $recover TRUE\n"}, b""),
    ("quelt, recovery copies off", [binary], {"rc": "set $recover FALSE\n"}, b""),
    ("vim, swap file", ["vim", "-u", "NONE", "-N", "-i", "NONE"], {}, b"i"),
]
results = {}
REPS = int(os.environ.get("REPS", "3"))
for rep in range(REPS):
    for name, argv, env, before in cases:
        if shutil.which(argv[0]) is None and not os.path.exists(argv[0]):
            continue
        results.setdefault(name, []).append(type_keys(argv, dict(env), before))
for name, _, _, _ in cases:
    if name not in results:
        continue
    runs = sorted(results[name])
    med, p99, mx = runs[len(runs) // 2]
    print("%-26s %12.3f %12.3f %12.3f" % (name, med * 1e3, p99 * 1e3, mx * 1e3))
on = sorted(results["quelt, recovery copies on"])[REPS // 2][0]
off = sorted(results["quelt, recovery copies off"])[REPS // 2][0]
print()
print("median with copies on / off: %.3f (target <= 1.05)" % (on / off))
EOF
