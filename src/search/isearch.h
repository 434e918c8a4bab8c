// Incremental search: the pattern grows with each typed character and the
// point follows the nearest occurrence.
#pragma once

int fisearch(int f, int n); // incremental-search
int risearch(int f, int n); // reverse-incremental-search

int isearch(int dir);
int scanmore(int dir);
int checknext(int chr, int dir);
int get_char();
void reeat(int c);
