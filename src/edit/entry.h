// Putting text in and taking it out at the point: newlines and
// indentation, tabs and soft tabs, quoting, transposing, deleting and
// killing, strings, and the CMODE helpers for typed braces and "#".
#pragma once

#include <string_view>

extern int stabsize; // soft tab width; 0: the tab key inserts a real tab
void entry_init();   // start value: real tabs

int twiddle(int f, int n);  // transpose-characters
int quote(int f, int n);    // quote-character
int tab(int f, int n);      // handle-tab
int openline(int f, int n); // open-line
int newline(int f, int n);  // newline
int indent(int f, int n);   // newline-and-indent
int deblank(int f, int n);  // delete-blank-lines
int forwdel(int f, int n);  // delete-next-character
int backdel(int f, int n);  // delete-previous-character
int killtext(int f, int n); // kill-to-end-of-line
int istring(int f, int n);  // insert-string
int ovstring(int f, int n); // overwrite-string

int cinsert();              // the CMODE newline
int insbrace(int n, int c); // typed closing fence in CMODE
int inspound();             // typed "#" in CMODE

int insspace(int f, int n); // command insert-space
int putctext(const char* text);

// A bracketed paste: the text goes in at the point exactly as it came,
// as one change; CR LF and lone LF or CR are each one line break.
int insert_paste(std::string_view text);
