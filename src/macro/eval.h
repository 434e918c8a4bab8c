// Evaluation of macro arguments: token kinds, the built-in "&" functions,
// and the text conversions every part of the macro language shares.
// Every value is text; numbers are decimal texts, truths "TRUE"/"FALSE".
#pragma once

enum TokenKind {
    TK_NULL = 0,  // empty token
    TK_ARG = 1,   // @ ask the user
    TK_BUF = 2,   // # next line of a buffer
    TK_VAR = 3,   // % user variable
    TK_ENV = 4,   // $ environment variable
    TK_FUN = 5,   // & built-in function
    TK_DIR = 6,   // ! directive
    TK_LABEL = 7, // * label
    TK_LIT = 8,   // numeric literal
    TK_STR = 9,   // "string literal
    TK_CMD = 10,  // anything else: names and plain words
};

extern const char truem[];  // "TRUE"
extern const char falsem[]; // "FALSE"
extern const char errorm[]; // "ERROR"

extern int seed; // state of the pseudo-random generator ($seed)
void eval_init(); // start value of the generator

using FuncImpl = const char* (*)(const char* a, const char* b, const char* c);

struct FunctionEntry {
    const char* name;
    int arity; // arguments read from the command line, 0 to 3
    FuncImpl impl;
};

extern const FunctionEntry funcs[]; // ascending by name
extern const int nfuncs;

int gettyp(const char* token);
const char* getval(char* token); // null: the token has no value

int asc_int(const char* text);
const char* int_asc(int value);   // static buffer
const char* long_asc(long value); // static buffer
int stol(const char* text);
const char* ltos(int value);

char* mkupper(char* text);
int absv(int value);
int ernd();
int sindex(const char* text, const char* pattern);
const char* xlat(const char* text, const char* from, const char* to); // static buffer
int is_num(const char* text);
char* trimstr(char* text);
const char* fixnull(const char* text);
int binary(const char* key, const char* (*fetch)(int index), int count, int len);

int desfunc(int f, int n); // describe-functions
