// Cursor motion and marks.
#pragma once

int forwchar(int f, int n);
int backchar(int f, int n);
int gotobol(int f, int n);
int gotoeol(int f, int n);
int forwline(int f, int n);
int backline(int f, int n);
int gotobob(int f, int n);
int gotoeob(int f, int n);
int gotoline(int f, int n);
int forwpage(int f, int n);
int backpage(int f, int n);
int gotobop(int f, int n);
int gotoeop(int f, int n);
int setmark(int f, int n);
int remmark(int f, int n);
int swapmark(int f, int n);
int gotomark(int f, int n);
struct Buffer;
struct Line;
int getlinenum(Buffer* bp, Line* lp);
