// The message line: the bottom terminal row, written directly through the
// driver with its own small formatter.
#pragma once

extern int ttrow, ttcol;
extern int discmd;
extern int mpresf;
extern char lastmesg[128];

void movecursor(int row, int col);
void mlerase();
void mlwrite(const char* fmt, ...);
void mlforce(const char* text);
void mlputs(const char* text);
