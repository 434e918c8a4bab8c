// Per-buffer encryption: the key prompt, the key reset every file
// operation makes, and the self-inverse stream cipher over printable
// ASCII.
#pragma once

#include "text/records.h"

extern int cryptflag; // the file layer enciphers and deciphers while set
void crypt_init();    // start value: plain files

void ecrypt(char* text, int length); // text null: reset the cipher state
int setekey(int f, int n);           // command set-encryption-key
int resetkey();                      // before a file of the current buffer is read or written
int crypt_prime(Buffer* bp);         // resetkey without asking: TRUE when bp's file is to be enciphered


// The "-k" command-line key: takes the text after "-k", keeps it in its
// stored form and blanks the argument in place so it no longer shows in
// the process's argument list. FALSE for an empty key.
int cmdline_key(char* arg);
// Gives bp CRYPT mode and the command-line key, when one was given.
void apply_cmdline_key(Buffer* bp);
