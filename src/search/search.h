// Pattern search: the search and replacement patterns, the skip tables of
// the fast search, the buffer walker that reads a line end as a carriage
// return, the scanner and the record of the last match.
#pragma once

#include <string_view>

#include "search/regex.h"

struct Line;

constexpr int FORWARD = 0;
constexpr int REVERSE = 1;

struct SkipTable {
    int jump;           // skip after a failed candidate
    int span;           // pattern length - 1
    int distance[256];  // by byte value; both cases of a letter share an entry
    char pattern[NPAT]; // the text the table was built from
    unsigned char first, twin; // a one-byte pattern's byte and its other case
};

extern char pat[NPAT];  // the search pattern ($search)
extern char tap[NPAT];  // pat reversed
extern char rpat[NPAT]; // the replacement ($replace)
extern SkipTable deltapat, tapatled;
extern PatternElement mcdeltapat[2]; // skip table of pat, then the end
extern PatternElement tapatledcm[2]; // skip table of tap, then the end

extern Line* matchline; // first character of the last match, in buffer order
extern int matchoff;
extern int matchlen;    // characters, a line end counting as one
extern char* grpmatch[NGROUPS]; // whole match and groups 1..9; null means empty
extern char*& patmatch;         // grpmatch[0] ($match)
extern int grplen[NGROUPS];     // their lengths: a match may hold NUL bytes
std::string_view group_text(int g); // grpmatch[g] by its length
// Which bytes of group_text(g) are line ends rather than bytes 13 of a
// line (1 for a line end); null for an empty text.
const char* group_breaks(int g);
// Copies len characters of the text from (lp, off) into grpmatch[g] with
// its line ends marked; ABORT when out of memory.
int savetext(int g, Line* lp, int off, long len);
extern int searchtype;          // $searchpnt: 0, 1 or 2

void search_init(); // start-up: empty patterns, the two plain lists
void search_free(); // exit: every compiled pattern and match text

int forwsearch(int f, int n); // search-forward
int backsearch(int f, int n); // search-reverse
int forwhunt(int f, int n);   // hunt-forward
int backhunt(int f, int n);   // hunt-backward

// A literal pattern ready to be found inside one line's text: bytes
// compared through a fold map made once from the case tables (the identity
// in EXACT mode), and the bytes that may begin and end a match.
struct LineFinder {
    int len;                      // pattern bytes, 1..NPAT-1
    unsigned char fold[256];      // byte -> its folded value
    unsigned char folded[NPAT];   // the pattern through fold
    unsigned char first[2], last[2]; // bytes folding to the first / last pattern byte
    bool pairs;                   // each of those is at most two bytes
};
// Prepares f for pattern (in buffer order) under the current buffer's
// modes; false when a match could hold a line end or must be compared a
// character at a time (folded UTF-8 with bytes above 127): those need the
// scanner's general walk.
bool linefinder_prepare(LineFinder* f, const char* pattern);
// The offset of the first (FORWARD) or last (REVERSE) match lying wholly
// in text[from, to), or -1.
int linefinder_find(const LineFinder* f, const char* text, int from, int to, int dir);

int readpattern(const char* prompt, char* apat, int srch);
void setjtable();
void make_delta(const char* pattern, SkipTable* tbl);
int mcscanner(PatternElement* list, int dir, int beg_or_end, int n);

int eq(int a, int b);
// UTF-8 mode: the code of the next character unit in direction dir (a
// code point, a byte ORed with U8_BADBYTE, CR, or -1) and its bytes.
constexpr int U8_BADBYTE = 0x40000000;
int nextcode(Line** lp, int* off, int dir, int* bytes);
int codeeq(int a, int b); // codes equal, folded unless EXACT
int liteq(Line** lp, int* off, int dir, const char* text);
int nextch(Line** lp, int* off, int dir); // -1 beyond either end of the buffer
int boundry(Line* lp, int off, int dir);
int movelocalpoint(int n, int* off, Line** lp);
int fbound(SkipTable* tbl, int jump, Line** lp, int* off, int dir);
int savematch();
