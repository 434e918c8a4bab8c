// Runs a program in a pseudo-terminal whose output is interpreted by a
// terminal emulator, so tests can type at the program and read its screen
// as a user would see it.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

struct PtySession {
    // Waits end on their predicate; the limit only bounds a failing test,
    // so it is generous enough for a loaded machine.
    static constexpr int wait_ms = 30000;

    pid_t pid = -1;
    int master = -1;
    int slave = -1;         // kept open so the modes can be read after exit
    int rows = 0, cols = 0;
    std::string dir;        // fresh HOME and working directory
    termios before{};       // the line modes before the program started
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int status = -1;        // exit status once the program has ended
    bool exited = false;
    bool altscreen = false; // set before start: the emulator keeps an alternate screen
    bool alt_shown = false; // the alternate screen is shown now
    std::string raw;        // every byte the program has written, in order
    bool utf8 = false;      // the session's locale is UTF-8: screen text reads as UTF-8

    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();

    // Starts argv[0] with TERM=type and the extra "NAME=value" entries;
    // false when the pseudo-terminal or the process could not be made.
    bool start(const std::vector<std::string>& argv, int nrows, int ncols, const std::string& type,
               const std::vector<std::string>& env = {});
    void send(const std::string& bytes);
    // Gives the terminal a new size, as a user dragging its window does;
    // the kernel signals the program.
    void resize(int nrows, int ncols);

    // Feeds output to the emulator until pred holds on the screen, or the
    // timeout passes (false), or the program has ended and pred still fails.
    bool wait_for(const std::function<bool(const PtySession&)>& pred, int timeout_ms = wait_ms);
    bool wait_text(const std::string& text, int timeout_ms = wait_ms); // anywhere on the screen

    // Waits for the program to end; false on timeout. Output is still fed.
    bool wait_exit(int timeout_ms = wait_ms);

    std::string row(int r) const;      // trailing blanks trimmed (UTF-8 when utf8)
    bool reverse(int r, int c) const;  // reverse video at that cell
    std::string rev_row(int r) const;  // "R" per reverse cell, "." otherwise
    std::string italic_row(int r) const; // "I" per italic cell (standout of some entries)
    void cursor(int* r, int* c) const;
    std::string dump() const;          // the whole screen, rows numbered
    // Colours of a cell: the palette index, or -1 for the terminal's default.
    int fg(int r, int c) const;
    int bg(int r, int c) const;
    // Whether the program last switched private mode n (as in CSI ? n h) on.
    bool mode_on(int n) const;
    termios modes_now() const;         // the line modes as they are now
    bool modes_restored() const;       // the modes now equal those before

private:
    bool pump(int timeout_ms);         // read once; false when nothing came
};

// Compares the screen rows from the top with the expected ones (trailing
// blanks ignored); a failure shows both side by side with differing rows
// marked.
::testing::AssertionResult screen_is(const PtySession& s, const std::vector<std::string>& expected);

// Compiles terminal descriptions (terminfo source) into a fresh directory;
// returns the directory, or "" when compilation failed.
std::string compile_terminfo(const std::string& source);

// The bytes of a file, empty when it cannot be read.
std::string file_bytes(const std::string& path);

// Removes a directory tree when the test ends, however it ends.
struct DirGuard {
    std::string path;
    ~DirGuard();
};
