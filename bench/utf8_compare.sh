#!/bin/sh
# Whole-process UTF-8 benchmark: the editor beside vim and nano, each in a
# pseudo-terminal of 24x80 with LANG=C.UTF-8, on a 10 MB file of mixed
# UTF-8 text (accented Latin, CJK, emoji) and on an ASCII file of the same
# size and lines:
#   1. open until the first screen is drawn, then quit;
#   2. type 1000 characters, each waited for on the screen;
#   3. page down 300 times, each page followed by a message (the position
#      report for vim and nano, an abort for the editor), waited for (nano
#      sends only what changed: its cursor coming back on ends a redraw).
# Reports the median wall time of five runs and, per program, the UTF-8 to
# ASCII ratio (target for the editor: at most 1.20).
#
# usage: bench/utf8_compare.sh [path/to/quelt] [work directory]
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-bench/quelt}
work=${2:-/tmp/quelt-utf8-compare}
[ -x "$bin" ] || { echo "no editor binary at $bin (build it first)"; exit 1; }
mkdir -p "$work"
export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "$bin" "$work" <<'PYEOF'
import os, random, select, sys, time
from ptyrun import PtyRun

binary, work = sys.argv[1], sys.argv[2]
SIZE = 10 * 1000 * 1000
WORDS = ["café", "naïve", "über", "señor", "中文", "日本語", "😀", "🎉", "text", "words", "plain"]

def make(path, mixed):
    if os.path.exists(path):
        return
    rnd = random.Random(7)
    out, n = [], 0
    out.append("FIRSTLINE " + ("中文 😀 café " if mixed else "ab cd efgh ") * 4 + "\n")
    n += len(out[0].encode())
    while n < SIZE:
        line = ""
        target = rnd.randint(40, 75)
        while len(line.encode()) < target:
            line += rnd.choice(WORDS) + " "
        b = line.encode()
        if not mixed:
            b = bytes((ord('a') + c % 26) if c >= 0x80 else c for c in b)
        out.append(b.decode() + "\n")
        n += len(b) + 1
    with open(path, "w", encoding="utf-8") as f:
        f.write("".join(out))

mixed = os.path.join(work, "mixed-utf8.txt")
ascii_ = os.path.join(work, "ascii.txt")
make(mixed, True)
make(ascii_, False)

class Run(PtyRun):
    def __init__(self, argv):
        super().__init__(argv, dict(TERM="xterm", LINES="24", COLUMNS="80", LANG="C.UTF-8", LC_ALL=None))

    def wait(self, marker, timeout=120):
        end = time.monotonic() + timeout
        # Only new output counts: a marker ending what came before is old.
        start = max(0, len(self.out) - len(marker) + 1)
        while marker not in self.out[start:]:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out waiting for %r" % marker)
            try:
                self.read_some(left)
            except RuntimeError:
                raise RuntimeError("program ended before %r" % marker)
        return time.monotonic()

    def drain(self, secs):
        end = time.monotonic() + secs
        while time.monotonic() < end:
            r, _, _ = select.select([self.fd], [], [], 0.02)
            if r:
                try:
                    self.out += os.read(self.fd, 1 << 16)
                except OSError:
                    return


programs = {
    "quelt": dict(argv=[binary], insert=b"", page=b"\x16\x07", where=b"[Aborted]"),
    "vim": dict(argv=["vim", "-u", "NONE", "-N", "-n", "-i", "NONE"], insert=b"i", page=b"\x06\x07",
                where=b"--"),
    "nano": dict(argv=["nano", "--ignorercfiles"], insert=b"", page=b"\x16\x03", where=b"\x1b[?25h"),
}

def session(prog, path, case):
    p = programs[prog]
    t0 = time.monotonic()
    r = Run(p["argv"] + [path])
    t1 = r.wait(b"FIRSTLINE")
    try:
        if case == "open":
            return t1 - t0
        r.drain(0.3)
        if case == "type":
            r.send(p["insert"])
            r.drain(0.1)
            t0 = time.monotonic()
            for i in range(1000):
                k = bytes([ord("a") + i % 26])
                r.send(k)
                r.wait(k)
            return time.monotonic() - t0
        t0 = time.monotonic()
        for i in range(300):
            r.send(p["page"])
            r.wait(p["where"])
        return time.monotonic() - t0
    finally:
        r.kill()

REPS = 5
print("files: %s and %s, %.1f MB each" % (mixed, ascii_, os.path.getsize(mixed) / 1e6))
print("%-10s %-6s %12s %12s %8s" % ("case", "prog", "ASCII (s)", "UTF-8 (s)", "ratio"))
for case in ("open", "type", "scroll"):
    for prog in ("quelt", "vim", "nano"):
        times = {"a": [], "u": []}
        try:
            for rep in range(REPS):
                times["a"].append(session(prog, ascii_, case))
                times["u"].append(session(prog, mixed, case))
        except RuntimeError as e:
            print("%-10s %-6s failed: %s" % (case, prog, e))
            continue
        a = sorted(times["a"])[REPS // 2]
        u = sorted(times["u"])[REPS // 2]
        print("%-10s %-6s %12.3f %12.3f %8.2f" % (case, prog, a, u, u / a))
        sys.stdout.flush()
PYEOF
