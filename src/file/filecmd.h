// File commands: bringing files into buffers and buffers back into files,
// the naming of buffers after files, and the safe save.
#pragma once

#include "text/records.h"

extern int ssave;         // a full write goes through a temporary file
extern int newscreenflag; // a newly found file gets a screen of its own
void filecmd_init();      // start values: safe saves, no new screens

// Read file `fname` into the current buffer, replacing its text.
// `lockfl` is kept for callers that ask for a lock (no locking is done).
int readin(const char* fname, int lockfl);
int getfile(const char* fname, int lockfl);
// Whether fname names something there that is no regular file (a
// directory, a FIFO, a device), said on the message line: no buffer may be
// made for it or emptied for it.
bool unreadable_kind(const char* fname);
// Reads an open descriptor to its end into bp (which keeps no file name and
// is not marked changed); closes fd. FALSE when the text is incomplete.
int readstream(Buffer* bp, int fd);
int makename(char* bname, const char* fname); // bname holds NBUFN; returns the base name's offset
void unqname(char* name);                      // name holds NBUFN
int writeout(const char* fname, const char* mode);
// Points every window of the front screen that shows bp at its first line.
void windows_to_top(Buffer* bp);

// Auto-save of the current buffer while typing: like save-file, but never
// asks anything; a buffer it cannot save without asking is skipped with a
// message.
int autosave();

// After a shell command, a filter, a pipe or a suspension: any buffer's
// file may have been changed by the programs that ran.
void files_may_have_changed();
// For each buffer shown on the front screen whose file changed that way:
// an unchanged buffer is offered a fresh read; a changed one is left to
// the question at saving time. The edit loop runs it before redisplay.
void recheck_shown();

int fileread(int f, int n);  // read-file
int insfile(int f, int n);   // insert-file
int filefind(int f, int n);  // find-file
int viewfile(int f, int n);  // view-file
int filewrite(int f, int n); // write-file
int fileapp(int f, int n);   // append-file
int filesave(int f, int n);  // save-file
int filename(int f, int n);  // change-file-name
int showfiles(int f, int n); // show-files
