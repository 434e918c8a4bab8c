// Putting text in and taking it out at the point: newlines and
// indentation, tabs and soft tabs, quoting, transposing, deleting and
// killing, strings, and the CMODE helpers for typed braces and "#".
#pragma once

extern int stabsize; // soft tab width; 0: the tab key inserts a real tab
void entry_init();   // start value: real tabs

int twiddle(int f, int n);
int quote(int f, int n);
int tab(int f, int n);
int openline(int f, int n);
int newline(int f, int n);
int indent(int f, int n);
int deblank(int f, int n);
int forwdel(int f, int n);
int backdel(int f, int n);
int killtext(int f, int n);
int istring(int f, int n);
int ovstring(int f, int n);

int cinsert();             // the CMODE newline
int insbrace(int n, int c); // typed closing fence in CMODE
int inspound();            // typed "#" in CMODE

int insspace(int f, int n); // command insert-space
int putctext(const char* text);
