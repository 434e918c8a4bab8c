/*
 * Runs a program on the slave end of a pseudo-terminal and feeds what it writes to a libvterm
 * emulator, whose cells the query methods then read. Output moves only inside the wait methods:
 * they call pump, which appends the bytes to raw and passes them to the emulator, so the screen
 * stands still between waits. Keys, and the emulator's replies to status queries, travel the other
 * way through master. The session object owns the child, both descriptors, the emulator and a
 * temporary directory, and start must succeed before anything else is called on it.
 */
#include "pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// The steady clock keeps deadlines right when the system time is changed during a wait.
static long long now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Answers from the emulator (to status queries) go back to the program.
static void vt_output(const char* s, size_t len, void* user)
{
    PtySession* ps = static_cast<PtySession*>(user);
    if (ps->master >= 0 && write(ps->master, s, len) < 0) {
        // The program may be gone; nothing to answer then.
    }
}

// Tracks whether the program has switched to its alternate screen. Returning 1 tells libvterm that
// the property was handled.
static int vt_prop(VTermProp prop, VTermValue* val, void* user)
{
    PtySession* ps = static_cast<PtySession*>(user);
    if (prop == VTERM_PROP_ALTSCREEN)
        ps->alt_shown = val->boolean != 0;
    return 1;
}

// The entries are positional: the fourth slot is libvterm's settermprop, and a null slot means
// that event is not reported.
static const VTermScreenCallbacks screen_callbacks = {
    nullptr, nullptr, nullptr, vt_prop, nullptr, nullptr, nullptr, nullptr,
};

PtySession::~PtySession()
{
    // A program already reaped must not be signalled, because its process id may belong to another
    // process by then. For one still running, the waitpid after the kill collects it so that no
    // zombie is left.
    if (pid > 0 && !exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
        close(master);
    if (slave >= 0)
        close(slave);
    if (vt != nullptr)
        vterm_free(vt);
    // With an error code the removal reports failure there instead of throwing out of the
    // destructor.
    std::error_code ec;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

bool PtySession::start(const std::vector<std::string>& argv, int nrows, int ncols, const std::string& type,
                       const std::vector<std::string>& env)
{
    rows = nrows;
    cols = ncols;
    char tmpl[] = "/tmp/ptyrunXXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. dir is set only on success, so
    // a failed start leaves the destructor no directory to remove.
    if (mkdtemp(tmpl) == nullptr)
        return false;
    dir = tmpl;

    // The size is given when the terminal is made, so the program finds it right from its first
    // query.
    winsize ws{};
    ws.ws_row = (unsigned short)nrows;
    ws.ws_col = (unsigned short)ncols;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0)
        return false;
    // Keeps the master out of programs executed later, such as those of another session in the
    // same test process.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &before);

    vt = vterm_new(nrows, ncols);
    // In 8-bit mode the editor writes bytes; a session given a UTF-8 locale
    // talks UTF-8 both ways.
    utf8 = false;
    // The whole entry is searched, so LANG=C.utf8 and LC_ALL=en_US.UTF-8 both turn the mode on.
    // With no match, both the emulator and row treat text as single bytes.
    for (const std::string& e : env)
        if (e.find("UTF-8") != std::string::npos || e.find("utf8") != std::string::npos)
            utf8 = true;
    vterm_set_utf8(vt, utf8 ? 1 : 0);
    vterm_output_set_callback(vt, vt_output, this);
    screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(screen, &screen_callbacks, this);
    vterm_screen_enable_altscreen(screen, altscreen ? 1 : 0);
    vterm_screen_reset(screen, 1);

    // The pointers borrow the strings in argv, which outlive the fork and exec. execv needs the
    // closing null pointer to find the end.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        close(master);
        // login_tty starts a new session, makes the terminal its controlling one and puts it on
        // descriptors 0 to 2. It closes the descriptor it is given, so it gets a duplicate. Setup
        // failures end with 126 and a failed exec with 127, by _exit so that the test runner's
        // exit handlers and buffered output do not run twice.
        if (login_tty(dup(slave)) != 0)
            _exit(126);
        close(slave);
        // As from a fresh login: nothing the test runner ignored or
        // blocked (a runner started in the background ignores SIGINT)
        // passes to the program.
        for (int sig = 1; sig < NSIG; ++sig)
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        setenv("HOME", dir.c_str(), 1);
        setenv("TERM", type.c_str(), 1);
        // Programs that honour these variables would prefer them to the real size of the terminal.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // The text mode follows the locale: sessions run in 8-bit mode
        // unless a test names a locale among its entries.
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "C", 1);
        // These come last so that a test's own entries override the defaults above, LANG=C for
        // example. putenv keeps the pointer rather than a copy, which is enough because the
        // strings live until the exec.
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        execv(args[0], args.data());
        _exit(127);
    }
    return true;
}

void PtySession::send(const std::string& bytes)
{
    // A write may take only part of the bytes, so done marks where the next one resumes. An
    // interrupted write is repeated; another error drops the rest silently, and the test learns of
    // it from a later wait.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

void PtySession::resize(int nrows, int ncols)
{
    winsize ws{};
    ws.ws_row = (unsigned short)nrows;
    ws.ws_col = (unsigned short)ncols;
    rows = nrows;
    cols = ncols;
    // Output not yet pumped is interpreted at the new size, even if the program wrote it before
    // the change. On Linux, setting the size the terminal already has raises no signal.
    vterm_set_size(vt, nrows, ncols);
    ioctl(master, TIOCSWINSZ, &ws);
}

int PtySession::fg(int r, int c) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    // A direct RGB colour has no palette index and gives -1 as well.
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.fg))
        return -1;
    return cell.fg.indexed.idx;
}

int PtySession::bg(int r, int c) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg))
        return -1;
    return cell.bg.indexed.idx;
}

bool PtySession::mode_on(int n) const
{
    // The last switch of the mode wins; several may share one sequence
    // ("CSI ? 1002 ; 1006 h") but the editor's stand alone.
    std::string on = "\033[?" + std::to_string(n) + "h", off = "\033[?" + std::to_string(n) + "l";
    // raw covers the whole session. If mode 25 went on at offset 10 and off at offset 40, a is 10
    // and b is 40, so the answer is false. A mode not seen at all is false too.
    size_t a = raw.rfind(on), b = raw.rfind(off);
    return a != std::string::npos && (b == std::string::npos || a > b);
}

bool PtySession::pump(int timeout_ms)
{
    pollfd p = {master, POLLIN, 0};
    // This process keeps the slave open, so the program's end brings no hangup on master. Silence
    // is all pump can report, and its callers ask reap whether the program is gone.
    if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN))
        return false;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0)
        return false;
    raw.append(buf, (size_t)n);
    // Interpreting the bytes may call vt_output and vt_prop before this returns. One read takes at
    // most 4096 bytes, so a large redraw needs several calls and a predicate can see it half
    // drawn.
    vterm_input_write(vt, buf, (size_t)n);
    return true;
}

// Checks for the program's end without blocking and records it once, since a process can be waited
// for only once. Death by a signal is reported as a shell does it: SIGINT, number 2, gives 130.
static bool reap(PtySession& s)
{
    if (s.exited)
        return true;
    int st = 0;
    if (waitpid(s.pid, &st, WNOHANG) == s.pid) {
        s.exited = true;
        s.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    return s.exited;
}

bool PtySession::wait_for(const std::function<bool(const PtySession&)>& pred, int timeout_ms)
{
    long long end = now_ms() + timeout_ms;
    for (;;) {
        if (pred(*this))
            return true;
        long long left = end - now_ms();
        if (left <= 0)
            return false;
        // Slices of at most 50 ms let the program's end be noticed soon, whatever the timeout.
        // reap is asked only when no output came, and the drain below picks up anything written
        // between the two checks.
        if (!pump((int)std::min(left, 50LL)) && reap(*this)) {
            // Ended: whatever is still buffered is its last word.
            while (pump(0)) {
            }
            return pred(*this);
        }
    }
}

bool PtySession::wait_text(const std::string& text, int timeout_ms)
{
    // The text must lie within one row: a phrase wrapped onto the next is not found, nor are
    // blanks that row trims from the end.
    return wait_for(
        [&text](const PtySession& s) {
            for (int r = 0; r < s.rows; ++r)
                if (s.row(r).find(text) != std::string::npos)
                    return true;
            return false;
        },
        timeout_ms);
}

bool PtySession::wait_exit(int timeout_ms)
{
    long long end = now_ms() + timeout_ms;
    while (!reap(*this)) {
        long long left = end - now_ms();
        if (left <= 0)
            return false;
        // Reading must go on while waiting, because a program blocked on a full terminal buffer
        // could not reach its exit.
        pump((int)std::min(left, 50LL));
    }
    while (pump(0)) {
    }
    return true;
}

// Appends one code point in UTF-8. For 0xe9 the second branch gives 0xc0 | 3 and 0x80 | 0x29, the
// bytes c3 a9.
static void put_utf8(std::string& s, uint32_t cp)
{
    if (cp < 0x80) {
        s += (char)cp;
    } else if (cp < 0x800) {
        s += (char)(0xc0 | (cp >> 6));
        s += (char)(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        s += (char)(0xe0 | (cp >> 12));
        s += (char)(0x80 | ((cp >> 6) & 0x3f));
        s += (char)(0x80 | (cp & 0x3f));
    } else {
        s += (char)(0xf0 | (cp >> 18));
        s += (char)(0x80 | ((cp >> 12) & 0x3f));
        s += (char)(0x80 | ((cp >> 6) & 0x3f));
        s += (char)(0x80 | (cp & 0x3f));
    }
}

std::string PtySession::row(int r) const
{
    std::string s;
    for (int c = 0; c < cols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        uint32_t ch = cell.chars[0];
        if (cell.width == 0) // right half of a wide character
            continue;
        if (utf8 && ch == (uint32_t)-1) // libvterm's mark for the right half
            continue;
        if (utf8 && ch != 0) {
            // A cell holds a base character followed by its combining marks, ended by a zero
            // unless the array is full.
            for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && cell.chars[k]; ++k)
                put_utf8(s, cell.chars[k]);
            continue;
        }
        // In 8-bit mode each cell gives one byte: a blank for an empty cell, the code itself below
        // 256, and '?' for larger ones such as 0x2500.
        s += ch == 0 ? ' ' : ch < 256 ? (char)ch : '?';
    }
    // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

bool PtySession::reverse(int r, int c) const
{
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
    return cell.attrs.reverse != 0;
}

std::string PtySession::rev_row(int r) const
{
    // Unlike row, this is not trimmed and skips no cell, so index c in the result is column c.
    std::string s;
    for (int c = 0; c < cols; ++c)
        s += reverse(r, c) ? 'R' : '.';
    return s;
}

std::string PtySession::italic_row(int r) const
{
    std::string s;
    for (int c = 0; c < cols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
        s += cell.attrs.italic ? 'I' : '.';
    }
    return s;
}

void PtySession::cursor(int* r, int* c) const
{
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    *r = pos.row;
    *c = pos.col;
}

std::string PtySession::dump() const
{
    std::string out;
    for (int r = 0; r < rows; ++r) {
        char num[16];
        std::snprintf(num, sizeof num, "%3d|", r);
        out += num + row(r) + "\n";
    }
    int cr, cc;
    cursor(&cr, &cc);
    out += "cursor " + std::to_string(cr) + "," + std::to_string(cc) + "\n";
    return out;
}

termios PtySession::modes_now() const
{
    termios t{};
    tcgetattr(slave, &t);
    return t;
}

bool PtySession::modes_restored() const
{
    termios now = modes_now();
    // Fields are compared one by one because the structure may hold padding. Line speeds are not
    // part of the comparison.
    return now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_cflag == before.c_cflag &&
           now.c_lflag == before.c_lflag && std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc) == 0;
}

::testing::AssertionResult screen_is(const PtySession& s, const std::vector<std::string>& expected)
{
    bool same = true;
    // The padding puts this bar above those of the rows: at 80 columns, 11 + 72 characters here
    // equal 2 + 80 + 1 there. The minimum of 1 keeps a narrow screen from giving a negative count.
    std::string report = "   expected" + std::string(s.cols > 8 ? s.cols - 8 : 1, ' ') + "| actual\n";
    for (int r = 0; r < (int)expected.size(); ++r) {
        std::string want = expected[r];
        want.erase(want.find_last_not_of(' ') + 1);
        std::string got = r < s.rows ? s.row(r) : "<no such row>";
        bool differs = want != got;
        same = same && !differs;
        std::string left = want;
        // Pads to the screen's width but does not cut a longer expected row, so its excess stays
        // visible.
        left.resize(std::max<size_t>(left.size(), (size_t)s.cols), ' ');
        report += (differs ? "! " : "  ") + left + " | " + got + "\n";
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen differs:\n" << report;
}

std::string compile_terminfo(const std::string& source)
{
    char tmpl[] = "/tmp/terminfoXXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return "";
    std::string d = tmpl;
    // The temporary stream is closed at the end of this statement, so the source is complete on
    // disk before tic reads it.
    std::ofstream(d + "/entries.src") << source;
    std::string cmd = "tic -x -o '" + d + "' '" + d + "/entries.src' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
        return "";
    }
    // The caller now owns the directory and must remove it, for instance with a DirGuard.
    return d;
}

DirGuard::~DirGuard()
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::remove_all(path, ec);
}

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
