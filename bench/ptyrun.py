"""A program in a pseudo-terminal of 24x80, for the whole-process benchmarks."""
import fcntl, os, pty, select, signal, struct, termios


class PtyRun:
    """Starts argv with env laid over the environment (a value of None
    removes the name); the output it writes gathers in self.out, of which
    only the last `keep` bytes are held when keep is set."""
    keep = None

    def __init__(self, argv, env):
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            for name, value in env.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
            os.execvp(argv[0], argv)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))

    def read_some(self, timeout):
        """Reads what the program wrote within timeout; False if nothing."""
        r, _, _ = select.select([self.fd], [], [], timeout)
        if not r:
            return False
        try:
            data = os.read(self.fd, 1 << 16)
        except OSError:
            data = b""
        if not data:
            raise RuntimeError("program ended")
        self.out += data
        if self.keep:
            self.out = self.out[-self.keep:]
        return True

    def send(self, keys):
        os.write(self.fd, keys)

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)
