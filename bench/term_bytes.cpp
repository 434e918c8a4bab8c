// Bytes a full-screen editor writes to its terminal per keystroke, measured
// the same way for this editor and for others installed on the machine:
// each program runs in a pseudo-terminal, a key is sent once the program
// has gone quiet, and the bytes written until it is quiet again are counted.
//
//   term_bytes <quelt-binary>      (vim and nano are measured when found)
//
// TERM is xterm, whose entry has dc/DC and ic/IC.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "term_common.h"

namespace {

struct Child {
    pid_t pid = -1;
    int fd = -1;
};

// Reads until the program has written nothing for quiet_ms; returns bytes.
long drain(int fd, int quiet_ms)
{
    long total = 0;
    char buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, quiet_ms);
        if (r <= 0)
            return total;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return total;
        total += n;
    }
}

Child spawn(const std::vector<std::string>& argv, int rows, int cols, const std::string& dir)
{
    Child c;
    c.pid = start_in_pty(argv, rows, cols, dir, &c.fd);
    return c;
}

void finish(Child& c) { stop_child(c.pid, c.fd); }

struct Editor {
    const char* name;
    std::vector<std::string> argv; // the file name is appended
    std::string setup;             // sent once before measuring typing
    std::string to_eol;            // put the cursor at the end of the first line
    std::string to_mid;            // put the cursor in the middle of the first line
    std::string type;              // one printable key
    std::string move;              // one cursor move right
    std::string page;              // one page forward
};

// Average bytes per key over `reps` keys of one kind.
double per_key(int fd, const std::string& key, int reps)
{
    long total = 0;
    for (int i = 0; i < reps; ++i) {
        if (write(fd, key.data(), key.size()) < 0)
            return -1;
        total += drain(fd, 60);
    }
    return (double)total / reps;
}

// All page keys at once: what arrives while the editor is still busy
// need not be drawn.
long burst(int fd, const std::string& key, int n)
{
    std::string all;
    for (int i = 0; i < n; ++i)
        all += key;
    if (write(fd, all.data(), all.size()) < 0)
        return -1;
    return drain(fd, 300);
}

void measure(const Editor& e, const std::string& dir, const std::string& file, int rows, int cols)
{
    std::vector<std::string> argv = e.argv;
    argv.push_back(file);
    struct {
        const char* what;
        double bytes;
    } out[5];
    int k = 0;
    {
        Child c = spawn(argv, rows, cols, dir);
        drain(c.fd, 500);
        if (!e.setup.empty()) {
            if (write(c.fd, e.setup.data(), e.setup.size()) < 0)
                return;
            drain(c.fd, 200);
        }
        if (write(c.fd, e.to_eol.data(), e.to_eol.size()) < 0)
            return;
        drain(c.fd, 200);
        out[k++] = {"type at end of line", per_key(c.fd, e.type, 10)};
        if (write(c.fd, e.to_mid.data(), e.to_mid.size()) < 0)
            return;
        drain(c.fd, 200);
        out[k++] = {"type in mid-line", per_key(c.fd, e.type, 10)};
        out[k++] = {"cursor move", per_key(c.fd, e.move, 20)};
        finish(c);
    }
    {
        Child c = spawn(argv, rows, cols, dir);
        drain(c.fd, 500);
        out[k++] = {"page forward", per_key(c.fd, e.page, 10)};
        out[k++] = {"200 page keys at once", (double)burst(c.fd, e.page, 200)};
        finish(c);
    }
    for (int i = 0; i < k; ++i)
        std::printf("%-6s %3dx%-3d %-24s %10.1f bytes\n", e.name, cols, rows, out[i].what, out[i].bytes);
}

// Typing at the end of the first of 40 lines of 60 characters: the keys
// up to the right edge, then the first 40 past it (each scrolls the window
// sideways where the editor does that).
void past_edge(const Editor& e, const std::string& dir, const std::string& file)
{
    std::vector<std::string> argv = e.argv;
    argv.push_back(file);
    Child c = spawn(argv, 24, 80, dir);
    drain(c.fd, 500);
    if (write(c.fd, e.to_eol.data(), e.to_eol.size()) < 0)
        return;
    drain(c.fd, 200);
    double before = per_key(c.fd, e.type, 19);
    double after = per_key(c.fd, e.type, 40);
    finish(c);
    std::printf("%-6s %3dx%-3d %-24s %10.1f bytes\n", e.name, 80, 24, "type up to right edge", before);
    std::printf("%-6s %3dx%-3d %-24s %10.1f bytes\n", e.name, 80, 24, "type past right edge", after);
}

} // namespace

int main(int argc, char** argv)
{
    char* self = editor_binary(argc, argv);
    if (self == nullptr)
        return 2;
    char tmpl[] = "/tmp/termbytesXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string file = dir + "/text.txt";
    {
        std::ofstream f(file);
        for (int i = 0; i < 10000; ++i)
            f << "line " << i << " of a file whose lines are all about sixty bytes long.\n";
    }
    {
        // HOME is the scratch directory: prompts end with RETURN, as in
        // the file benchmark, so none waits out the lone-ESC time-out.
        std::ofstream rc(dir + "/.queltrc");
        rc << "set $sterm ^M\n";
    }
    std::string narrow = dir + "/sixty.txt";
    {
        std::ofstream f(narrow);
        for (int i = 0; i < 40; ++i) {
            std::string l = "line " + std::to_string(i) + " ";
            while (l.size() < 60)
                l += (char)('a' + (l.size() + (std::size_t)i) % 26);
            f << l << "\n";
        }
    }
    std::string esc = "\033";
    std::vector<Editor> editors = {
        {"quelt", {self}, "", "\005", "\001\006\006\006\006\006\006\006\006\006\006", "x", "\006", "\026"},
        {"vim", {"vim", "-u", "NONE", "-N", "-n", "-i", "NONE"}, "", "A", esc + "0" + "10li", "x", esc + "[C", esc + "\006"},
        {"nano", {"nano", "--ignorercfiles"}, "", "\005", "\001\006\006\006\006\006\006\006\006\006\006", "x", "\006", "\026"},
    };
    for (auto& e : editors) {
        if (std::strcmp(e.name, "quelt") != 0 && !have(e.name))
            continue;
        measure(e, dir, file, 24, 80);
        measure(e, dir, file, 60, 200);
        past_edge(e, dir, narrow);
    }
    std::free(self);
    std::string rm = "rm -rf '" + dir + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
