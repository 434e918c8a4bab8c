// The mouse commands: presses, releases and drags delivered as mouse keys
// move the point, select and resize windows, highlight, copy, kill and
// yank regions, and make, move, resize and delete screens.
#pragma once

#include "text/records.h"

extern int lastxpos, lastypos; // screen position of the previous press or release
extern int lastmcmd;           // who handled it: 1 left press, 2 right press, 3 right release
extern int nclicks;            // consecutive events at the same place
extern int mouse_scount;       // next number tried for a screen made by the mouse

void mouse_init(); // start values of the gesture state

// All in screen coordinates.
Window* mousewindow(int row);
Line* mouseline(Window* wp, int row);
int mouseoffset(Window* wp, Line* lp, int col);
int ismodeline(Window* wp, int row);

int movemd(int f, int n);   // mouse-move-down: left press
int movemu(int f, int n);   // mouse-move-up: left release
int mregdown(int f, int n); // mouse-region-down: right press
int mregup(int f, int n);   // mouse-region-up: right release
int mmove(int f, int n);    // mouse-move: pointer moved
int resizm(int f, int n);   // mouse-resize-screen
int mwheelup(int f, int n);   // mouse-wheel-up: earlier lines into the window under the pointer
int mwheeldown(int f, int n); // mouse-wheel-down: later lines
