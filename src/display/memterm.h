// An in-memory terminal for tests and benchmarks: a screen grid with a
// reverse-video bit per cell, a log of the operations, a byte count and a
// queue of keys to read. Installing it fills `term`.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

// In UTF-8 mode a cell holds a whole character in mb (with its marks);
// the right half of a wide character is a cell with ch 0.
struct MemCell {
    char ch;
    bool rev;
    std::string mb = {};
};

struct MemTerm {
    int nrows = 0; // terminal rows, message line included
    int ncols = 0;
    std::vector<std::vector<MemCell>> grid;
    int row = 0, col = 0; // cursor
    bool rev = false;
    int fg = -1, bg = -1;
    long bytes = 0;   // bytes a real terminal would have been sent (approximate)
    long beeps = 0;
    std::vector<std::string> log;
    bool logging = false;
    std::deque<int> keys; // raw codes for read_code
    bool resized = false; // the size changed and the editor has not asked yet
    int modes = 0;        // 1 while the editor's own terminal modes are on
    std::string pending;  // UTF-8 mode: bytes of a character not yet complete
    // Asked each time the busy editor looks for the abort key (the queued
    // keys are not looked at then): true when the key is typed right now.
    std::function<bool()> busy_abort;
    long polls = 0; // times the busy editor looked
};

extern MemTerm memterm;

// Fills `term` with the in-memory driver for a terminal of rows x cols
// (rows counts the message line) and clears the grid.
void memterm_install(int rows, int cols);
// Lets the in-memory terminal delete and insert characters within a row
// (off after memterm_install).
void memterm_allow_shift(bool on);
void memterm_keys(const std::string& raw); // queue raw bytes
void memterm_code(int code);               // queue one code (may exceed 255)
// Queues a change of the terminal's size: reached in the key queue, the
// grid takes the new size and the editor is told, as by a signal.
void memterm_resize(int rows, int cols);
void memterm_idle();                       // queue a pause: the user stops typing for a while
std::string memterm_row(int row);          // the text of one grid row, trailing blanks kept (UTF-8 bytes in UTF-8 mode)
std::string memterm_rev(int row);          // "R" for reverse cells, "." otherwise
