// Buffer management: the name-ordered list, switching with the hand-over
// of point and marks, listing and destruction.
#pragma once

#include "text/records.h"

Buffer* bfind(const char* name, int cflag, unsigned bflag);
int swbuffer(Buffer* bp);
int zotbuf(Buffer* bp);
int bclear(Buffer* bp);
Buffer* getdefb();
int anycb();
Buffer* getoldb();
void flong_asc(char* out, int width, long num);
// The hand-over of point, marks and scroll between a window and the saved
// fields of its buffer.
void save_window(const Window* wp, Buffer* bp);
