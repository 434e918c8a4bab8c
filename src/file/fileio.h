// The file layer: the only code that touches text files. One file is open
// at a time; lines are handed out one by one and written with the
// configured terminator, through the cipher when encryption is on.
#pragma once

#include <sys/stat.h>

#include "text/records.h"

constexpr int FILE_OK = 0;
constexpr int FILE_NOT_FOUND = 1;
constexpr int FILE_EOF = 2;
constexpr int FILE_ERROR = 3;
constexpr int FILE_NO_MEMORY = 4;

extern char* fline;    // the last line read, NUL-terminated; valid until the next call
extern int flen;       // bytes allocated for fline
extern char lterm[128]; // line terminator on writing; empty means one line feed
extern int fcrlf;       // with lterm empty, lines are written with CR LF; ffclose clears it

int ffropen(const char* name); // FILE_NOT_FOUND silently; FILE_ERROR (shown) for a non-regular file
// Mode "w" or "a". Writing never fails for lack of memory: when none is
// to be had, the write block is a static one.
int ffwopen(const char* name, const char* mode);
int ffclose();
int ffputline(const char* text, int length);
int ffgetline(int* length);
// Reads the rest of the open file, one new line each, into the ring
// before `at`: FILE_EOF when all went well. *count gets the lines and
// *bytes their size, one byte per line break.
struct Line;
int ffgetlines(Line* at, long* count, long* bytes);
int fexist(const char* name);
int ffstat(const char* path, struct stat* sb); // 0 on success, like stat
// Whether every line read from the open file so far, the last one
// included, ended in exactly one CR and then LF (and there was a line).
bool ffcrlf();

// File versions. ffstamp describes the file now at `name` (name_hash is
// left to the caller); ffreadstamp the file open for reading, as opened.
// ffsame compares two descriptions of a file, ignoring name_hash.
void ffstamp(const char* name, DiskStamp* st);
void ffreadstamp(DiskStamp* st);
bool ffsame(const DiskStamp* a, const DiskStamp* b);

// Safe save support. fftemp creates a fresh private file (mode 0600,
// never following a link, never reusing a name) next to `target` and opens
// it as the write stream; its name goes to tname. On failure nothing is
// shown and errno tells why. ffsync pushes the written data to the disk.
// ffkeep gives the open file the owner, group and permissions of `sb` and
// reports TRUE when it could keep both owner and group; otherwise the
// file stays private (mode 0600) and FALSE comes back.
int fftemp(const char* target, char* tname, int size);
int ffsync();
int ffkeep(const struct stat* sb);
// Opens an already created descriptor as the write stream (emergency saves).
int ffwopenfd(int fd);
// Opens an open descriptor (a pipe, say) as the read stream; closed by ffclose.
int ffropenfd(int fd);

// While set the layer shows no messages (nobody may be watching).
extern int ffquiet;
void fileio_init(); // start values: line feeds, reports on

// Steps of the write path at which tests inject failures (below).
enum IoStep { IO_OPEN, IO_WRITE, IO_FSYNC, IO_CLOSE, IO_CHOWN, IO_RENAME, IO_NSTEPS };
bool io_injected(IoStep step); // consumes one count; true when this call must fail

// --- For tests only ---------------------------------------------------------

// Fault injection: make the n-th future call of one step of the write
// path fail (n = 1: the next one). Steps are counted separately.
void io_fail(IoStep step, int nth = 1);
void io_fail_off();
