// Windows of the front screen: selecting, scrolling, splitting, deleting
// and resizing them, showing listing buffers, and the terminal geometry
// the editor uses.
#pragma once

#include "text/records.h"

extern Window* swindow; // remembered by save-window; may have been freed since

int reposition(int f, int n);  // redraw-display
int refresh(int f, int n);     // clear-and-redraw
int nextwind(int f, int n);
int prevwind(int f, int n);
int mvdnwind(int f, int n);
int mvupwind(int f, int n);
int onlywind(int f, int n);
int delwind(int f, int n);
int splitwind(int f, int n);
int enlargewind(int f, int n);
int shrinkwind(int f, int n);
int resize(int f, int n);
int savewnd(int f, int n);
int restwnd(int f, int n);
int newsize(int f, int n);
int newwidth(int f, int n);
int new_col_org(int f, int n);
int new_row_org(int f, int n);

int wpopup(Buffer* bp);
int getwpos();   // row of the point in curwp, from 1
int getcwnum();  // position of curwp among the windows, from 1
int gettwnum();  // number of windows on the front screen

// Stops showing a buffer in wp: the buffer's count drops, and the last
// window to go leaves its point, marks and scroll in the buffer.
void detach_window(Window* wp);
