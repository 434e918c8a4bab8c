// Windows of the front screen: selecting, scrolling, splitting, deleting
// and resizing them, showing listing buffers, and the terminal geometry
// the editor uses.
#pragma once

#include "text/records.h"

extern Window* swindow; // remembered by save-window; may have been freed since

int reposition(int f, int n);  // redraw-display
int refresh(int f, int n);     // clear-and-redraw
int nextwind(int f, int n);    // next-window
int prevwind(int f, int n);    // previous-window
int mvdnwind(int f, int n);    // move-window-down
int mvupwind(int f, int n);    // move-window-up
int onlywind(int f, int n);    // delete-other-windows
int delwind(int f, int n);     // delete-window
int splitwind(int f, int n);   // split-current-window
int enlargewind(int f, int n); // grow-window
int shrinkwind(int f, int n);  // shrink-window
int resize(int f, int n);      // resize-window
int savewnd(int f, int n);     // save-window
int restwnd(int f, int n);     // restore-window
int newsize(int f, int n);     // change-screen-size
int newwidth(int f, int n);    // change-screen-width
int new_col_org(int f, int n); // change-screen-column
int new_row_org(int f, int n); // change-screen-row

int wpopup(Buffer* bp);
int getwpos();  // row of the point in curwp, from 1
int getcwnum(); // position of curwp among the windows, from 1
int gettwnum(); // number of windows on the front screen

// Stops showing a buffer in wp: the buffer's count drops, and the last
// window to go leaves its point, marks and scroll in the buffer.
void detach_window(Window* wp);
