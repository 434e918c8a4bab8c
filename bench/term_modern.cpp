// What today's terminals cost an editor, measured the same way for this
// editor and for others installed on the machine, each in a pseudo-terminal
// of type xterm:
//  - 100 size changes arriving while the editor waits for a key: the bytes
//    written and the full redraws (screen clears) until it is quiet again;
//  - 1 MB of C text pasted with the paste markers, against the same bytes
//    typed without them, into a buffer that indents C: the time until the
//    editor is quiet again.
//
//   term_modern <quelt-binary>      (vim and nano are measured when found)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "term_common.h"

namespace {

double now_s()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    std::string out; // everything written since the last reset
};

// Reads until the program has written nothing for quiet_ms; returns the
// time the last byte came.
double drain(Child& c, int quiet_ms)
{
    double last = now_s();
    char buf[65536];
    for (;;) {
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0)
            return last;
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0)
            return last;
        c.out.append(buf, (size_t)n);
        last = now_s();
    }
}

Child spawn(const std::vector<std::string>& argv, int rows, int cols, const std::string& dir)
{
    Child c;
    c.pid = start_in_pty(argv, rows, cols, dir, &c.fd);
    // Never blocked writing keys while the program is blocked writing its
    // screen: both sides would wait for ever.
    fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
    return c;
}

void finish(Child& c) { stop_child(c.pid, c.fd); }

// Writes all of bytes while reading what the program writes meanwhile (a
// pseudo-terminal holds only a few kilobytes each way); false when the
// program takes more than limit_s seconds to take them.
bool feed(Child& c, const std::string& bytes, double limit_s = 60)
{
    size_t done = 0;
    char buf[65536];
    double end = now_s() + limit_s;
    while (done < bytes.size()) {
        if (now_s() > end)
            return false;
        pollfd p{c.fd, POLLIN | POLLOUT, 0};
        if (poll(&p, 1, 10000) <= 0)
            return false;
        if (p.revents & POLLIN) {
            ssize_t n = read(c.fd, buf, sizeof buf);
            if (n > 0)
                c.out.append(buf, (size_t)n);
        }
        if (p.revents & POLLOUT) {
            size_t chunk = bytes.size() - done < 4096 ? bytes.size() - done : 4096;
            ssize_t n = write(c.fd, bytes.data() + done, chunk);
            if (n > 0)
                done += (size_t)n;
        }
    }
    return true;
}

int count(const std::string& hay, const std::string& needle)
{
    int n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

struct Editor {
    const char* name;
    std::vector<std::string> argv; // the file name is appended
    std::string cmode;             // turns C indentation on, then enters text
    std::string save;              // writes the file
    std::string saved;             // what it shows once the file is written
};

// Reads until text appears in the output after position from; the time it
// came, or -1 after limit_s seconds.
double wait_for(Child& c, size_t from, const std::string& text, double limit_s)
{
    double end = now_s() + limit_s;
    char buf[65536];
    while (c.out.find(text, from) == std::string::npos) {
        if (now_s() > end)
            return -1;
        pollfd p{c.fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        ssize_t n = read(c.fd, buf, sizeof buf);
        if (n <= 0)
            return -1;
        c.out.append(buf, (size_t)n);
    }
    return now_s();
}

void resize_burst(const Editor& e, const std::string& dir, const std::string& file)
{
    std::vector<std::string> argv = e.argv;
    argv.push_back(file);
    Child c = spawn(argv, 24, 80, dir);
    drain(c, 500);
    c.out.clear();
    // Sizes alternate so that each change is one the kernel signals; the
    // last is 30 by 100.
    for (int i = 0; i < 100; ++i) {
        winsize ws{};
        ws.ws_row = (unsigned short)(i % 2 ? 30 : 31);
        ws.ws_col = (unsigned short)(i % 2 ? 100 : 101);
        ioctl(c.fd, TIOCSWINSZ, &ws);
    }
    drain(c, 500);
    // A clear of the whole screen is how each of them starts a full redraw.
    int clears = count(c.out, "\033[2J");
    std::printf("%-6s 100 size changes          %8zu bytes %4d full redraws\n", e.name, c.out.size(), clears);
    std::fflush(stdout);
    finish(c);
}

double fill(const Editor& e, const std::string& dir, const std::string& file, const std::string& text, bool bracketed)
{
    std::vector<std::string> argv = e.argv;
    argv.push_back(file);
    Child c = spawn(argv, 24, 80, dir);
    drain(c, 500);
    if (!feed(c, e.cmode)) {
        finish(c);
        return -1;
    }
    drain(c, 300);
    // The time runs until the file is written after the text: an editor busy
    // with typed keys writes nothing to the screen meanwhile.
    double start = now_s();
    std::string bytes = bracketed ? "\033[200~" + text + "\033[201~" : text;
    size_t from = c.out.size();
    double end = -1;
    if (feed(c, bytes + e.save, 300))
        end = wait_for(c, from, e.saved, 300 - (now_s() - start));
    finish(c);
    return end < 0 ? -1 : end - start; // -1: gave up, slower than 300 s
}

} // namespace

int main(int argc, char** argv)
{
    char* self = editor_binary(argc, argv);
    if (self == nullptr)
        return 2;
    char tmpl[] = "/tmp/termmodernXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string text;
    const char* block = "int f%d(int a)\n{\n    if (a > 0) {\n        return a * 2;\n    }\n    return 0;\n}\n";
    for (int i = 0; text.size() < 1024 * 1024; ++i) {
        char one[160];
        std::snprintf(one, sizeof one, block, i);
        text += one;
    }
    std::string esc = "\033";
    std::vector<Editor> editors = {
        {"quelt", {self}, "\030mcmode\r", "\030\023", "[Wrote"},
        {"vim", {"vim", "-u", "NONE", "-N", "-n", "-i", "NONE"}, ":set cindent autoindent\ri", "\033:w\r", "written"},
        {"nano", {"nano", "--ignorercfiles", "--autoindent"}, "", "\017\r", "Wrote"},
    };
    for (auto& e : editors) {
        if (std::strcmp(e.name, "quelt") != 0 && !have(e.name))
            continue;
        resize_burst(e, dir, dir + "/burst.txt");
        double pasted = fill(e, dir, dir + "/pasted.c", text, true);
        double typed = fill(e, dir, dir + "/typed.c", text, false);
        std::printf("%-6s 1 MB of C pasted           %8.3f s\n", e.name, pasted);
        std::printf("%-6s 1 MB of C typed            %8.3f s   (pasted/typed %.3f; -1: over 300 s)\n", e.name,
                    typed, typed > 0 ? pasted / typed : 0.0);
        std::fflush(stdout);
    }
    std::free(self);
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
