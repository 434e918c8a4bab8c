// Redisplay: the virtual and physical screen images and the routines that
// bring the terminal up to date with the windows.
#pragma once

#include "text/records.h"

extern int sgarbf;

int vtinit();       // open the terminal and build the images; non-zero requests exit
void vttidy();      // restore the terminal
void vtfree();
int update(int force);
void upmode();      // flag every mode line for redraw
void upwind();      // flag every window for a full redraw
int upscreen(int f, int n); // command update-screen
int pop(Buffer* bp);
