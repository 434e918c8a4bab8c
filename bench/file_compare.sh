#!/bin/sh
# Whole-process file benchmark: the editor beside vim and nano on the same
# files in the same run, each in a pseudo-terminal of 24x80.
#   1. open a 1,000,000-line file (48 to 75 bytes a line) until the first
#      screen is drawn, then quit;
#   2. the same for a 10 MB file holding one line;
#   3. save the large file after a one-character change.
# Reports the median wall time of five runs and the peak memory (VmHWM)
# per program and case.
#
# usage: bench/file_compare.sh [path/to/quelt] [work directory]
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build-files/quelt}
work=${2:-/tmp/quelt-file-compare}
[ -x "$bin" ] || { echo "no editor binary at $bin (build it first)"; exit 1; }
mkdir -p "$work"
exec python3 - "$bin" "$work" <<'EOF'
import os, pty, random, select, signal, sys, time

binary, work = sys.argv[1], sys.argv[2]
many = os.path.join(work, "many-lines.txt")
one = os.path.join(work, "one-line.txt")

def make_files():
    if not os.path.exists(many):
        rnd = random.Random(1)
        alphabet = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:()"
        with open(many, "w") as f:
            f.write("FIRSTLINE " + "x" * 50 + "\n")
            for i in range(999999):
                n = rnd.randint(48, 75)
                f.write("".join(rnd.choice(alphabet) for _ in range(n)) + "\n")
    if not os.path.exists(one):
        with open(one, "w") as f:
            f.write("ONELINE" + "y" * (10 * 1000 * 1000 - 8) + "\n")

class Run:
    """One program in a pseudo-terminal, its output gathered as bytes."""
    def __init__(self, argv):
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm"
            os.environ["LINES"] = "24"
            os.environ["COLUMNS"] = "80"
            os.execvp(argv[0], argv)
        import fcntl, struct, termios
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    def wait(self, marker, timeout=120):
        end = time.monotonic() + timeout
        start = max(0, len(self.out) - len(marker))
        while marker not in self.out[start:]:
            left = end - time.monotonic()
            if left <= 0:
                raise RuntimeError("timed out waiting for %r" % marker)
            r, _, _ = select.select([self.fd], [], [], left)
            if r:
                try:
                    data = os.read(self.fd, 1 << 16)
                except OSError:
                    data = b""
                if not data:
                    raise RuntimeError("program ended before %r" % marker)
                self.out += data
        return time.monotonic()

    def send(self, keys):
        os.write(self.fd, keys)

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

# Per program: command line, how to quit, how to change one character and
# save, and what the save reports when it is done.
programs = {
    "quelt": dict(argv=[binary], quit=b"\x18\x03", change=b"z", save=b"\x18\x13", saved=b"[Wrote",
                  quit_changed=b"\x18\x03y"),
    "vim": dict(argv=["vim", "-u", "NONE", "-N", "-n", "-i", "NONE"], quit=b":q!\r", change=b"iz\x1b",
                save=b":w\r", saved=b"written", quit_changed=b":q!\r"),
    "nano": dict(argv=["nano", "--ignorercfiles"], quit=b"\x18", change=b"z", save=b"\x0f\r", saved=b"Wrote",
                 quit_changed=b"\x18n"),
}

def open_case(prog, path, marker):
    p = programs[prog]
    t0 = time.monotonic()
    r = Run(p["argv"] + [path])
    t1 = r.wait(marker)
    time.sleep(0.2)  # let the rest of the first screen arrive
    hwm = r.hwm()
    r.send(p["quit"])
    maxrss = r.finish()
    return t1 - t0, max(hwm, maxrss)

def save_case(prog, path, marker):
    p = programs[prog]
    r = Run(p["argv"] + [path])
    r.wait(marker)
    time.sleep(0.2)
    r.send(p["change"])
    time.sleep(0.3)
    t0 = time.monotonic()
    r.send(p["save"])
    t1 = r.wait(p["saved"])
    hwm = r.hwm()
    r.send(p["quit_changed"])
    maxrss = r.finish()
    return t1 - t0, max(hwm, maxrss)

make_files()
size_many = os.path.getsize(many)
size_one = os.path.getsize(one)
print("files: %s (%.1f MB, 1000000 lines), %s (%.1f MB, one line)" %
      (many, size_many / 1e6, one, size_one / 1e6))
print("%-28s %-6s %10s %12s %8s" % ("case", "prog", "time (s)", "VmHWM (MB)", "x size"))
# Each case runs REPS times with the programs taking turns, and the median
# is reported: a single run mostly measures who ran first on a cold machine.
REPS = 5
results = {}
for case, fn, path, marker, size in [
        ("open 1M lines, first screen", open_case, many, b"FIRSTLINE", size_many),
        ("open 10 MB one line", open_case, one, b"ONELINE", size_one),
        ("save 1M lines after change", save_case, many, b"FIRSTLINE", size_many)]:
    runs = {}
    for rep in range(REPS):
        for prog in ("quelt", "vim", "nano"):
            work_copy = os.path.join(work, "copy-" + prog + "-" + os.path.basename(path))
            if fn is save_case:
                with open(path, "rb") as src, open(work_copy, "wb") as dst:
                    dst.write(src.read())
                target = work_copy
            else:
                target = path
            try:
                runs.setdefault(prog, []).append(fn(prog, target, marker))
            except RuntimeError as e:
                print("%-28s %-6s failed: %s" % (case, prog, e))
            if fn is save_case:
                os.unlink(target)
    for prog in ("quelt", "vim", "nano"):
        if prog not in runs:
            continue
        secs = sorted(t for t, _ in runs[prog])[len(runs[prog]) // 2]
        kb = max(k for _, k in runs[prog])
        results[(case, prog)] = (secs, kb)
        print("%-28s %-6s %10.3f %12.1f %8.2f" % (case, prog, secs, kb / 1024.0, kb * 1024.0 / size))
    sys.stdout.flush()

def ratio(case, a, b):
    if (case, a) in results and (case, b) in results:
        return results[(case, a)][0] / results[(case, b)][0]
    return float("nan")

print()
print("open 1M lines: quelt/vim time %.2f (target <= 0.33), quelt peak %.2f x file size (target <= 1.40)" %
      (ratio("open 1M lines, first screen", "quelt", "vim"),
       results.get(("open 1M lines, first screen", "quelt"), (0, 0))[1] * 1024.0 / size_many))
print("save 1M lines: quelt/vim time %.2f (target <= 1.00)" % ratio("save 1M lines after change", "quelt", "vim"))
EOF
