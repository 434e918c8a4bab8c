// Abbreviations: the sorted list of name and expansion pairs, the word
// being typed that the main loop feeds, expansion in ABBREV mode, and the
// commands that define, delete, list, insert and load abbreviations.
#pragma once

constexpr int NABNAME = 32;  // longest abbreviation name
constexpr int NABWORD = 128; // the word being typed, NUL included

struct Abbrev {
    Abbrev* next;
    char name[NABNAME + 1];
    char value[]; // the expansion, stored in the same allocation
};

extern Abbrev* ab_head; // ascending byte order of name, each name once

extern char ab_word[NABWORD]; // word characters typed since the last attempt
extern char* ab_pos;          // end of the word
extern char* ab_end;          // last usable byte: the word holds 127 characters

extern int ab_bell;  // ring the bell after each expansion
extern int ab_quick; // expand as soon as the typed word is an abbreviation
extern int ab_cap;   // kept for macros

void ab_init();
void ab_save(int c);
void ab_expand();
int ab_insert(const char* name, const char* value);
const char* ab_lookup(const char* name); // the expansion, or null
int ab_delete(const char* name);
int ab_clean();

int add_abbrev(int f, int n);   // add-abbrev
int del_abbrev(int f, int n);   // delete-abbrev
int kill_abbrevs(int f, int n); // kill-abbrevs
int desc_abbrevs(int f, int n); // describe-abbrevs
int ins_abbrevs(int f, int n);  // insert-abbrevs
int def_abbrevs(int f, int n);  // define-abbrevs
