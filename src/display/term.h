// The driver record: everything above the driver reaches the terminal
// through `term`, so another driver (the in-memory one of the tests) can
// be put in its place by filling the same record.
#pragma once

struct Terminal {
    int max_rows;
    int rows; // rows for windows and mode lines; also the message line's row
    int max_cols;
    int cols;
    int row_origin;
    int col_origin;
    int margin;
    int scroll_size;
    int pause_count;
    int (*open)();
    int (*close)();
    void (*keyboard_open)();
    void (*keyboard_close)();
    int (*read_code)();
    int (*write_char)(int c);
    int (*flush)();
    int (*move)(int row, int col);
    int (*erase_to_eol)();
    int (*erase_to_eop)();
    int (*clear_desktop)();
    int (*beep)();
    int (*set_reverse)(int on);
    int (*set_resolution)(const char* res);
    int (*set_foreground)(int color);
    int (*set_background)(int color);
    int (*typahead)(); // non-zero when input is waiting (the driver's typahead)
    // Without waiting: 1 when the byte is among the keys typed so far,
    // which then loses it and everything typed before it (the abort key's
    // poll while the editor is busy); other keys stay for later reads.
    int (*take_abort)(int byte);
    // Waits up to ms milliseconds for input, which stays to be read: 0
    // when none came (the user paused), non-zero when some is there.
    int (*wait_input)(int ms);
    // Moves the rest of the cursor's row sideways, the cursor staying put:
    // n > 0 inserts n blanks, n < 0 deletes -n characters (blanks come in
    // at the right). Returns the bytes that takes, -1 when the terminal
    // cannot; with `dry` set it only counts. Null: never possible.
    int (*shift_chars)(int n, int dry);
};

extern Terminal term;

// Set by a driver's read_code when its input has ended for good (the
// terminal went away, or a test's key queue ran dry); read_code then
// returns the abort character so every reader unwinds.
extern int inputgone;
