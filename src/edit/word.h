// Words and paragraphs: word motion, case and deletion, word wrap,
// paragraph filling and killing, and counting words.
#pragma once

extern int fillcol;              // fill column; 0 means none
extern unsigned char wordlist[256]; // the $wchars word characters
extern int wlflag;               // wordlist is in use
void word_init();                // start values: fill column 72, no word list

bool isinword(int c);
bool inword(); // the character at the point; false at a line end
struct Line;
bool wordat(const Line* lp, int off); // the character at off is a word character
// UTF-8 mode: changes the case of the non-ASCII character at off in place
// (when the length stays), recorded for undo; true when it changed.
bool recase_char(Line* lp, int off, bool up);
// Overwrites len bytes of lp from off in place, each changed byte recorded
// for undo; the point stays where it was.
void replace_bytes(Line* lp, int off, const char* with, int len);
char* reform(char* text); // breaks a text at the fill column (blanks become 13)

int forwword(int f, int n);  // next-word
int backword(int f, int n);  // previous-word
int endword(int f, int n);   // end-of-word
int upperword(int f, int n); // case-word-upper
int lowerword(int f, int n); // case-word-lower
int capword(int f, int n);   // case-word-capitalize
int delfword(int f, int n);  // delete-next-word
int delbword(int f, int n);  // delete-previous-word
int wrapword(int f, int n);  // wrap-word
int fillpara(int f, int n);  // fill-paragraph
int killpara(int f, int n);  // kill-paragraph
int wordcount(int f, int n); // count-words
