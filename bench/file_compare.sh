#!/bin/sh
# Whole-process benchmark: the editor beside vim and nano on the same files
# in the same run, each in a pseudo-terminal of 24x80, the programs taking
# turns so that a load swing on the machine hits all of them alike.
#
#   open     open a 1,000,000-line file until the first screen is drawn
#            (wall time), and the peak memory of that (VmHWM);
#   open1    the same for a 10 MB file holding one line;
#   eob      go to the end of the large file (CPU);
#   search   search forward for the word on its last line (CPU), beside
#            the CPU `grep -c` takes for the same word;
#   replall  replace every match of a short string in the large file (CPU),
#            then save it (wall time until the save reports);
#   repline  replace all 767 matches in one 100 kB line (CPU);
#   type10m  type at the end of a 10 MB line (CPU per key);
#   type100k type at the end of a 100 kB line (CPU per key);
#   save     save the large file after a one-character change (wall).
#
# CPU is the program's own accounting (/proc/PID/task/*/schedstat, in
# nanoseconds), read once it has gone quiet before and after the keys.
# Every program reads a startup file that ends searches and prompts with
# RETURN, so no prompt waits out the lone-ESC time-out.
#
# usage: bench/file_compare.sh [path/to/quelt] [work directory]
#   REPS=n       runs per case (default 5); the median and range are shown
#   CASES="a b"  only these cases
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/quelt}
work=${2:-/tmp/quelt-file-compare}
[ -x "$bin" ] || { echo "no editor binary at $bin (build it first)"; exit 1; }
mkdir -p "$work"
export PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "$bin" "$work" <<'EOF'
import glob, os, random, resource, select, signal, subprocess, sys, time
from ptyrun import PtyRun

binary, work = sys.argv[1], sys.argv[2]
many = os.path.join(work, "many-lines.txt")
one = os.path.join(work, "one-line.txt")
line100k = os.path.join(work, "line-100k.txt")
rep767 = os.path.join(work, "line-767.txt")
home = os.path.join(work, "home")
LASTWORD = "zzyzx-last"
# The string replaced everywhere in the large file, and its replacement.
REPALL = ("Q", "q-")
REPLINE = ("needle", "pin")

def make_files():
    if not os.path.exists(many):
        rnd = random.Random(1)
        alphabet = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:()"
        with open(many, "w") as f:
            f.write("FIRSTLINE " + "x" * 50 + "\n")
            for i in range(999998):
                n = rnd.randint(48, 75)
                f.write("".join(rnd.choice(alphabet) for _ in range(n)) + "\n")
            f.write("LASTLINE " + LASTWORD + " " + "w" * 40 + "\n")
    if not os.path.exists(one):
        with open(one, "w") as f:
            f.write("ONELINE" + "y" * (10 * 1000 * 1000 - 8) + "\n")
    if not os.path.exists(line100k):
        with open(line100k, "w") as f:
            f.write("LONGLINE" + "k" * (100 * 1000 - 9) + "\n")
    if not os.path.exists(rep767):
        rnd = random.Random(2)
        parts = ["NEEDLES "]
        for i in range(767):
            parts.append("".join(rnd.choice("abcdefghij ") for _ in range(124)))
            parts.append(REPLINE[0])
        s = "".join(parts)
        s += "t" * max(0, 100000 - len(s))
        with open(rep767, "w") as f:
            f.write(s + "\n")
    os.makedirs(home, exist_ok=True)
    with open(os.path.join(home, ".queltrc"), "w") as f:
        f.write("set $sterm ^M\n")
    with open(os.path.join(home, ".nanorc"), "w") as f:
        f.write("")

def cpu_ns(pid):
    total = 0
    for path in glob.glob("/proc/%d/task/*/schedstat" % pid):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError):
            pass
    return total

class Run(PtyRun):
    """One program in a pseudo-terminal, its output gathered as bytes."""
    def __init__(self, argv):
        super().__init__(argv, dict(TERM="xterm", LINES="24", COLUMNS="80", HOME=home))

    def wait(self, marker, timeout=120):
        end = time.monotonic() + timeout
        start = max(0, len(self.out) - len(marker))
        while marker not in self.out[start:]:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out waiting for %r" % marker)
            self.read_some(left)
        return time.monotonic()

    def quiet(self, ms=150, timeout=120):
        """Waits until nothing is written for ms and the CPU count stands."""
        end = time.monotonic() + timeout
        last = cpu_ns(self.pid)
        while time.monotonic() < end:
            if self.read_some(ms / 1000.0):
                continue
            now = cpu_ns(self.pid)
            if now == last:
                return now
            last = now
        raise RuntimeError("program never went quiet")

    def hwm(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def finish(self, timeout=120):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                os.close(self.fd)
                return usage.ru_maxrss
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if r:
                try:
                    os.read(self.fd, 1 << 16)
                except OSError:
                    pass
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        raise RuntimeError("program did not end")

# Per program: command line and the keys of each action.
programs = {
    "quelt": dict(argv=[binary], quit=b"\x18\x03", change=b"z", save=b"\x18\x13", saved=b"[Wrote",
                  eob=b"\x1b>", eol=b"\x05", search=b"\x13" + LASTWORD.encode() + b"\r",
                  replall=lambda a, b: b"\x1br" + a + b"\r" + b + b"\r", replaced=b"substitutions"),
    "vim": dict(argv=["vim", "-u", "NONE", "-N", "-n", "-i", "NONE"], change=b"iz\x1b",
                save=b":w\r", saved=b"written", eob=b"G", eol=b"A",
                search=b"/" + LASTWORD.encode() + b"\r",
                replall=lambda a, b: b":%s/" + a + b"/" + b + b"/g\r", replaced=b"substitution"),
    "nano": dict(argv=["nano", "--ignorercfiles"], change=b"z", save=b"\x0f\r", saved=b"Wrote",
                 eob=b"\x1b/", eol=b"\x05", search=b"\x17" + LASTWORD.encode() + b"\r",
                 replall=lambda a, b: b"\x1c" + a + b"\r" + b + b"\rA", replaced=b"Replaced"),
}
ORDER = ("quelt", "vim", "nano")

def start(prog, path, marker):
    r = Run(programs[prog]["argv"] + [path])
    r.wait(marker)
    r.quiet()
    return r

def open_case(prog, path, marker):
    t0 = time.monotonic()
    r = Run(programs[prog]["argv"] + [path])
    t1 = r.wait(marker)
    r.quiet()
    hwm = r.hwm()
    r.kill()
    return t1 - t0, hwm

def keys_cpu(prog, path, marker, keys, done=None):
    """CPU the program spends on one burst of keys, in seconds."""
    r = start(prog, path, marker)
    c0 = cpu_ns(r.pid)
    r.send(keys)
    if done:
        r.wait(done)
    c1 = r.quiet()
    r.kill()
    return (c1 - c0) / 1e9, 0

def eob_case(prog, path, marker):
    return keys_cpu(prog, path, marker, programs[prog]["eob"])

def search_case(prog, path, marker):
    return keys_cpu(prog, path, marker, programs[prog]["search"])

def grep_cpu():
    t0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(["grep", "-c", LASTWORD, many], stdout=subprocess.DEVNULL, check=False)
    t1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (t1.ru_utime - t0.ru_utime) + (t1.ru_stime - t0.ru_stime)

def replall_case(prog, path, marker, what=REPALL):
    p = programs[prog]
    r = start(prog, path, marker)
    c0 = cpu_ns(r.pid)
    r.send(p["replall"](what[0].encode(), what[1].encode()))
    r.wait(p["replaced"])
    c1 = r.quiet()
    t0 = time.monotonic()
    r.send(p["save"])
    t1 = r.wait(p["saved"])
    r.quiet()
    r.kill()
    return (c1 - c0) / 1e9, t1 - t0

def repline_case(prog, path, marker):
    p = programs[prog]
    return keys_cpu(prog, path, marker, p["replall"](REPLINE[0].encode(), REPLINE[1].encode()),
                    p["replaced"])

def type_case(prog, path, marker, n=20):
    p = programs[prog]
    r = start(prog, path, marker)
    r.send(p["eol"])
    r.quiet()
    total = 0
    for i in range(n):
        c0 = cpu_ns(r.pid)
        r.send(b"x")
        total += r.quiet(60) - c0
    r.kill()
    return total / n / 1e9, 0

def save_case(prog, path, marker):
    p = programs[prog]
    r = start(prog, path, marker)
    r.send(p["change"])
    r.quiet()
    t0 = time.monotonic()
    r.send(p["save"])
    t1 = r.wait(p["saved"])
    r.kill()
    return t1 - t0, 0

make_files()
size_many = os.path.getsize(many)
count = subprocess.run(["grep", "-o", REPALL[0], many], capture_output=True).stdout.count(b"\n")
print("files: %s (%.1f MB, 1000000 lines; %d matches of %r), %s (%.1f MB, one line)" %
      (many, size_many / 1e6, count, REPALL[0], one, os.path.getsize(one) / 1e6))
print("each case %s runs, programs taking turns; median [min-max]" % os.environ.get("REPS", "5"))
REPS = int(os.environ.get("REPS", "5"))
wanted = os.environ.get("CASES", "").split()

# name, function, file, first-screen marker, what the figures are
cases = [
    ("open", open_case, many, b"FIRSTLINE", "open 1M lines: wall s, peak MB"),
    ("open1", open_case, one, b"ONELINE", "open 10 MB line: wall s, peak MB"),
    ("eob", eob_case, many, b"FIRSTLINE", "end of buffer: CPU s"),
    ("search", search_case, many, b"FIRSTLINE", "search last line: CPU s"),
    ("replall", replall_case, many, b"FIRSTLINE", "replace all: CPU s, save wall s"),
    ("repline", repline_case, rep767, b"NEEDLES", "replace 767 in a line: CPU s"),
    ("type10m", type_case, one, b"ONELINE", "type at end of 10 MB line: CPU s/key"),
    ("type100k", type_case, line100k, b"LONGLINE", "type at end of 100 kB line: CPU s/key"),
    ("save", save_case, many, b"FIRSTLINE", "save after change: wall s"),
]

def fmt(values, scale=1.0):
    v = sorted(values)
    return "%.4g [%.4g-%.4g]" % (v[len(v) // 2] * scale, v[0] * scale, v[-1] * scale)

for name, fn, path, marker, what in cases:
    if wanted and name not in wanted:
        continue
    runs = {p: [] for p in ORDER}
    greps = []
    for rep in range(REPS):
        for prog in ORDER:
            target = path
            if fn in (replall_case, save_case):
                target = os.path.join(work, "copy-" + prog + "-" + os.path.basename(path))
                with open(path, "rb") as src, open(target, "wb") as dst:
                    dst.write(src.read())
            try:
                runs[prog].append(fn(prog, target, marker))
            except RuntimeError as e:
                print("%-9s %-6s failed: %s" % (name, prog, e))
            if target != path:
                os.unlink(target)
        if fn is search_case:
            greps.append(grep_cpu())
    print("%s (%s)" % (name, what))
    for prog in ORDER:
        if not runs[prog]:
            continue
        a = [x for x, _ in runs[prog]]
        b = [y for _, y in runs[prog]]
        line = "  %-6s %s" % (prog, fmt(a))
        if fn is open_case:
            line += "   peak %s MB (%.2fx file)" % (fmt(b, 1 / 1024.0), max(b) * 1024.0 / os.path.getsize(path))
        elif fn is replall_case:
            line += "   save %s" % fmt(b)
        if prog != "quelt" and runs["quelt"]:
            # ratio per run: the programs ran back to back in each one
            rs = [q / o for (q, _), (o, _) in zip(runs["quelt"], runs[prog]) if o > 0]
            if rs:
                line += "   quelt/%s %s" % (prog, fmt(rs))
            if fn is replall_case:
                rs = [(q + qs) / (o + os_) for (q, qs), (o, os_) in zip(runs["quelt"], runs[prog])]
                line += "   with save %s" % fmt(rs)
        print(line)
    if greps:
        rs = [q / g for (q, _), g in zip(runs["quelt"], greps) if g > 0]
        print("  %-6s %s   quelt/grep %s" % ("grep", fmt(greps), fmt(rs) if rs else "-"))
    sys.stdout.flush()
EOF
