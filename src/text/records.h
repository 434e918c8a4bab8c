// The shared data model: lines, buffers, windows and screens, the status
// values, key-code flags and the global anchors every subsystem uses.
#pragma once

#include <climits>
#include <cstdint>

// Status values returned by commands and most internal routines.
constexpr int FALSE = 0;
constexpr int TRUE = 1;
constexpr int ABORT = 2;

// -n for a count, without overflow for the most negative one.
constexpr int negcount(int n) { return n == INT_MIN ? INT_MAX : -n; }

// Fixed sizes. Line lengths and offsets are plain ints: lines are not
// limited to 16-bit lengths here.
constexpr int NMARKS = 16;
constexpr int NBUFN = 128;   // buffer name field, NUL included
constexpr int NFILEN = 256;  // file name field, NUL included
constexpr int NKEY = 128;    // encryption key field, NUL included
constexpr int NSTRING = 128; // macro tokens, argument values, replies
constexpr int NVSIZE = 16;   // user variable names
constexpr int NBINDS = 300;  // binding slots
constexpr int NKBDM = 4096;  // keyboard macro slots
constexpr int MAXLINE = 0x7fffffff - 64; // largest line text we accept

// Key-code flags above the low eight character bits.
constexpr int KEY_CTRL = 0x0100;
constexpr int KEY_META = 0x0200;
constexpr int KEY_CTLX = 0x0400;
constexpr int KEY_SPEC = 0x0800;
constexpr int KEY_MOUSE = 0x1000;
constexpr int KEY_SHIFT = 0x2000;
constexpr int KEY_ALT = 0x4000;

// One line of text in a buffer's ring; the ring's header is a Line too.
struct Line {
    Line* next;  // the line below; the header after the last line
    Line* prev;  // the line above; the header before the first line
    int size;    // bytes allocated for text
    int used;    // bytes of text in use
    char text[]; // not NUL-terminated; any byte value
};

inline int lgetc(const Line* lp, int n) { return (unsigned char)lp->text[n]; }

// Buffer flag bits.
constexpr unsigned BUF_INVISIBLE = 0x01;
constexpr unsigned BUF_CHANGED = 0x02;
constexpr unsigned BUF_TRUNCATED = 0x04;
constexpr unsigned BUF_NARROWED = 0x08;

// Mode bits; bit n is named modename[n] and lettered modecode[n].
constexpr unsigned MDWRAP = 0x001;
constexpr unsigned MDCMOD = 0x002;
constexpr unsigned MDSPELL = 0x004;
constexpr unsigned MDEXACT = 0x008;
constexpr unsigned MDVIEW = 0x010;
constexpr unsigned MDOVER = 0x020;
constexpr unsigned MDMAGIC = 0x040;
constexpr unsigned MDCRYPT = 0x080;
constexpr unsigned MDASAVE = 0x100;
constexpr unsigned MDREP = 0x200;
constexpr unsigned MDABBR = 0x400;
constexpr int NUMMODES = 11;
extern const char* const modename[NUMMODES];
extern const char modecode[];

struct UndoRecord;
struct ParamName;

// One version of a file on disk, as it was when a buffer's text was read
// from it or last written to it; a save compares it with the disk first.
struct DiskStamp {
    uint64_t name_hash; // the file name it describes; 0: nothing known
    bool exists;        // false: there was no such file
    uint64_t dev, ino;
    int64_t size, mtime_ns;
};

// A named text: a ring of lines, where its last window left off, and what
// it knows of its file.
struct Buffer {
    Buffer* next;            // the next buffer in name order (bheadp first)
    Line* point_line;        // the point kept while no window shows it
    int point_off;           // its offset in point_line
    Line* mark_line[NMARKS]; // the marks kept while no window shows it; null: unset
    int mark_off[NMARKS];    // their offsets
    int first_col;           // the first column shown, kept with the point
    Line* header;            // the ring's header line, holding no text
    Line* narrow_top;        // lines narrowed away above, as a chain; null: none
    Line* narrow_bottom;     // lines narrowed away below, as a chain; null: none
    unsigned char active;    // the file has been read in (FALSE: read when first shown)
    int window_count;        // windows showing it, on all screens
    int exec_count;          // runs of it as a procedure under way
    unsigned char flags;     // BUF_* bits
    unsigned modes;          // MD* mode bits
    char file_name[NFILEN];  // its file; empty: none
    char name[NBUFN];        // its name, unique
    char key[NKEY];          // the encryption key, in stored form; empty: none
    int param_count;         // named parameters of a stored procedure
    ParamName* params;       // their names, in order
    UndoRecord* undo_head;   // the newest undo record; null: nothing to undo
    int undo_count;          // records in that list
    int access_stamp;        // when it was last shown (access_time); 0: never
    DiskStamp disk;        // the file as last read or written
    unsigned char crlf;    // every line of the file ended in CR LF: written back so
    unsigned char recheck; // a program may have changed the file since it was last shown
    unsigned long change_stamp; // `text_changes` at this buffer's last change
};

// Window update flag bits.
constexpr unsigned WIN_FORCE = 0x01;
constexpr unsigned WIN_MOVE = 0x02;
constexpr unsigned WIN_EDIT = 0x04;
constexpr unsigned WIN_HARD = 0x08;
constexpr unsigned WIN_MODE = 0x10;
constexpr unsigned WIN_COLOR = 0x20;

// A view of a buffer on some rows of a screen, with its own point and marks.
struct Window {
    Window* next;            // the window below on the same screen
    Buffer* buffer;          // what it shows
    Line* top_line;          // the line on its first row
    Line* point_line;        // the point's line
    int point_off;           // the point's offset in point_line
    Line* mark_line[NMARKS]; // the marks; null: unset
    int mark_off[NMARKS];    // their offsets
    int top_row;             // its first row on the terminal
    int rows;                // its text rows, the mode line below not counted
    int force_row;           // the row a reframe puts the point on, from 1; below 0 from the bottom; 0: the middle
    unsigned char flags;     // WIN_* bits: what the next update must redraw
    int fg_color;            // foreground colour of its text
    int bg_color;            // background colour of its text
    int first_col;           // the first column shown (scrolled sideways)
};

// A named set of windows covering the terminal; one is in front at a time.
struct Screen {
    Screen* next;           // the next screen, the front one first
    Window* windows;        // its window list (wheadp while it is in front)
    Window* current;        // its current window
    char* name;             // its name, allocated
    int row_origin;         // the terminal row and column it starts at
    int col_origin;
    int rows, cols;         // its size (term's while it is in front)
};

extern Buffer* bheadp;
extern Buffer* curbp;
extern Window* curwp;
extern Window* wheadp;
extern Screen* first_screen;
extern Buffer* blistp;
extern Buffer* slistp;
extern Buffer* ulistp;
extern const char mainbuf[];
extern unsigned gmode;
extern int access_time;
extern int gfcolor, gbcolor; // global colours for new windows

// Start values of the global modes, colours and display settings above.
void records_init();

// The window list of a screen; the front screen's list lives in wheadp.
inline Window* screen_windows(Screen* sp) { return sp == first_screen ? wheadp : sp->windows; }

// Calls fn(wp) for every window on every screen.
template <class Fn> inline void allwindows(Fn fn)
{
    for (Screen* sp = first_screen; sp; sp = sp->next)
        for (Window* wp = screen_windows(sp); wp; wp = wp->next)
            fn(wp);
}

extern int tabsize;          // tab stop distance for display
extern int diagflag;         // a diagonal mouse drag also scrolls sideways
extern int disphigh;         // show bytes 128..255 as ^! and the byte - 128
