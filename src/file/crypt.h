// Per-buffer encryption: the key prompt, the key reset every file
// operation makes, and the self-inverse stream cipher over printable
// ASCII.
#pragma once

#include <cstdint>

#include "text/records.h"

extern int cryptflag; // the file layer enciphers and deciphers while set
void crypt_init();    // start value: plain files

void ecrypt(char* text, int length); // text null: reset the cipher state
int setekey(int f, int n);           // command set-encryption-key
int resetkey();                      // before a file of the current buffer is read or written
int crypt_prime(Buffer* bp);         // resetkey without asking: TRUE when bp's file is to be enciphered

// Asks for a key as set-encryption-key does and puts it, prepared, in
// key (NKEY bytes), which is left alone unless TRUE is returned.
int askekey(char* key);
// The cipher set up from a prepared key, as crypt_prime does from a
// buffer's; enciphering is switched on.
void crypt_prime_key(char* key);

// A check value of a text: started after priming, before any text went
// through the cipher, then given the deciphered bytes in order. It tells
// whether a text deciphered with a key is the one enciphered with it.
uint64_t crypt_check_start();
uint64_t crypt_check(uint64_t h, const char* text, int length);


// The "-k" command-line key: takes the text after "-k", keeps it in its
// stored form and blanks the argument in place so it no longer shows in
// the process's argument list. FALSE for an empty key.
int cmdline_key(char* arg);
// Gives bp CRYPT mode and the command-line key, when one was given.
void apply_cmdline_key(Buffer* bp);
