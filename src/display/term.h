// The driver record: everything above the driver reaches the terminal
// through `term`, so another driver (the in-memory one of the tests) can
// be put in its place by filling the same record.
#pragma once

struct Terminal {
    int max_rows;    // the most rows the terminal has
    int rows;        // rows for windows and mode lines; also the message line's row
    int max_cols;    // the most columns the terminal has
    int cols;        // columns in use
    int row_origin;  // the row the screen starts at
    int col_origin;  // the column the screen starts at
    int margin;      // columns from an edge at which a long line shifts sideways
    int scroll_size; // columns a long line shifts by
    int pause_count; // redisplays a matching fence stays shown for ($tpause)
    int (*open)();                          // take over the terminal
    int (*close)();                         // give it back
    void (*keyboard_open)();                // start reading keys
    void (*keyboard_close)();               // stop reading keys
    int (*read_code)();                     // the next byte or key code, waiting for one
    int (*write_char)(int c);               // one character at the cursor
    int (*flush)();                         // send what is buffered
    int (*move)(int row, int col);          // place the cursor
    int (*erase_to_eol)();                  // blank from the cursor to the row's end
    int (*erase_to_eop)();                  // blank from the cursor to the screen's end
    int (*clear_desktop)();                 // blank the whole terminal
    int (*beep)();                          // ring the bell
    int (*set_reverse)(int on);             // reverse video on or off
    int (*set_resolution)(const char* res); // ask for a screen resolution ($sres)
    int (*set_foreground)(int color);       // the colour of following text
    int (*set_background)(int color);       // the background of following text
    int (*typahead)();                      // non-zero when input is waiting (the driver's typahead)
    // Without waiting: 1 when the byte is among the keys typed so far,
    // which then loses it and everything typed before it (the abort key's
    // poll while the editor is busy); other keys stay for later reads.
    int (*take_abort)(int byte);
    // Waits up to ms milliseconds for input, which stays to be read: 0
    // when none came (the user paused), non-zero when some is there.
    int (*wait_input)(int ms);
    void (*set_mode)(int which, int on); // a TMODE_ of the terminal on or off
    // TRUE once the terminal has changed size, with its rows (the message
    // line included) and columns; FALSE while the size stands.
    int (*new_size)(int* rows, int* cols);
    // Moves the rest of the cursor's row sideways, the cursor staying put:
    // n > 0 inserts n blanks, n < 0 deletes -n characters (blanks come in
    // at the right). Returns the bytes that takes, -1 when the terminal
    // cannot; with `dry` set it only counts. Null: never possible.
    int (*shift_chars)(int n, int dry);
};

// TMODE_ALL: every mode the editor wants, on while it has the terminal
// and off while a shell has it; the others change one wish at once.
enum { TMODE_ALL, TMODE_ALTSCREEN, TMODE_MOUSE };
extern int want_altscreen; // use the alternate screen ($altscreen)
extern int want_mouse;     // ask for mouse reports ($msflag)
extern int esctime;        // milliseconds to wait for the next byte of a key sequence
extern int tt_silent;      // non-zero: output is dropped (a terminal too small to use)

extern Terminal term;

// Set by a driver's read_code when its input has ended for good (the
// terminal went away, or a test's key queue ran dry); read_code then
// returns the abort character so every reader unwinds.
extern int inputgone;
