// The mode and colour commands, the position report, the message-line
// commands and fence matching.
#pragma once

#include "text/column.h"

int setmod(int f, int n);   // add-mode
int delmode(int f, int n);  // delete-mode
int setgmode(int f, int n); // add-global-mode
int delgmode(int f, int n); // delete-global-mode

int showcpos(int f, int n); // buffer-position
int clrmes(int f, int n);   // clear-message-line
int writemsg(int f, int n); // print, write-message

int getfence(int f, int n); // goto-matching-fence
int fmatch(int ch);         // brief flash of the fence matching a typed closer
