// The region between the point and mark 0, and the commands that kill,
// copy, recase, indent, narrow to it and convert tabs or trim blanks on
// its lines.
#pragma once

struct Line;

struct Region {
    Line* line; // start of the region
    int offset; // byte offset of the start in that line
    long size;  // characters, a line break counting as one
};

int getregion(Region* rp);
int reglines();                           // lines touched; point to the region's start
char* regtostr(char* dst, const Region* rp); // dst holds size + 1 bytes
char* getreg(char* dst);                  // first 127 characters, or "ERROR"

int killregion(int f, int n);    // kill-region
int copyregion(int f, int n);    // copy-region
int lowerregion(int f, int n);   // case-region-lower
int upperregion(int f, int n);   // case-region-upper
int narrow(int f, int n);        // narrow-to-region
int widen(int f, int n);         // widen-from-region
int indent_region(int f, int n); // indent-region
int undent_region(int f, int n); // undent-region

int detab(int f, int n); // detab-region
int entab(int f, int n); // entab-region
int trim(int f, int n);  // trim-region
