// Keyboard input and prompts: the one road from the keyboard, keyboard
// macro recording and replay, and the message-line prompts.
#pragma once

#include "command/names.h"
#include "text/records.h"

enum { KBD_STOP = 0, KBD_PLAY = 1, KBD_RECORD = 2 };

extern int kbdm[NKBDM];
extern int* kbdptr;
extern int* kbdend;
extern int kbdmode;
extern int kbdrep;
extern int cpending, charpending;
extern int lastkey;
extern int disinp;

int ctoec(int c);
int ectoc(int c);
int tgetc();
int get_key();
int getcmd();
int getstring(char* buf, int nbuf, int eolchar);
int mlreply(const char* prompt, char* buf, int nbuf);
int mlyesno(const char* prompt);
