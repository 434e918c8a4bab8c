// Redisplay: the virtual and physical screen images and the routines that
// bring the terminal up to date with the windows, the mode lines, the
// full-screen pop-up listing and the colour names.
#pragma once

#include <cstdint>

#include "text/records.h"

// One row of either image.
constexpr int ROW_STALE = 0x01;    // physical: the terminal's row cannot be trusted
constexpr int ROW_CHANGED = 0x02;  // virtual: compare and write this row
constexpr int ROW_EXTENDED = 0x04; // virtual: the cursor line shown shifted sideways

constexpr int NO_HL_START = 999; // hl_start/hl_end of a row without highlight
constexpr int NO_HL_END = 0;

// A cell of either image: in 8-bit mode a byte; in UTF-8 mode a code point,
// the right half of a wide character, or a character with marks (an index
// into a table of their bytes). CELL_REV draws a cell in reverse video
// (the escape of a bad byte).
using Cell = std::uint32_t;
constexpr Cell CELL_TAIL = 0x00200000;
constexpr Cell CELL_CLUSTER = 0x00400000;
constexpr Cell CELL_REV = 0x80000000;

struct VideoRow {
    int flags;
    int fg, bg;         // colours the row was last drawn with
    int req_fg, req_bg; // colours the row is to be drawn with
    int hl_start, hl_end; // columns hl_start <= c < hl_end are in reverse video
    Cell text[];        // one cell per column
};

extern VideoRow** virtual_rows;
extern VideoRow** physical_rows;
extern int vt_nrows, vt_ncols; // size of the images as allocated

extern int vtrow, vtcol;     // write position in the virtual image
extern int currow, curcol;   // screen position of curwp's point after update
extern int lbound;           // left shift of an extended cursor line
extern int taboff;           // column offset while expanding tabs
extern int sgarbf;           // the next update clears and redraws everything
extern int modeflag;         // windows have mode lines
extern int sscroll;          // smooth scrolling
extern int hscroll;          // horizontal scrolling moves the whole window
extern int hjump;            // columns per horizontal scroll step
extern int hilite;           // highlight between marks hilite and hilite + 1
extern int timeflag, posflag, dispundo; // mode-line extras
extern int popflag, popwait; // pop-up listings over the screen; wait per page
extern int mmove_flag;       // 0 while a pop-up is shown
extern char lasttime[6];     // hh:mm last shown on a mode line
void display_init();         // start values of the display settings above

extern const char* const cname[16]; // colour names, index = colour number
int lookup_color(const char* name); // exact match, or -1

int vtinit();  // open the terminal and build the images; 0, or non-zero when out of memory
void vttidy(); // erase the message line, park the cursor, close the terminal
void vtfree();
void vtmove(int row, int col);
void vtputc(int c);
void vteeol();
int update(int force);
void updupd(int force);  // write every changed row
void modeline(Window* wp);
void update_size();      // front screen's geometry into term; sgarbf when it differs
void upmode();           // flag every mode line for redraw
void upwind();           // flag every window for a full redraw
int upscreen(int f, int n); // command update-screen
int pop(Buffer* bp);
// Set while a prompt or a listing waits for a key: draws it again after
// the terminal changed size.
extern void (*redraw_hook)();
char* getdtime(char* out); // "hh:mm" into out (6 bytes)
