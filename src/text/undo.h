// Undo: a stack of records per buffer describing its changes in reverse.
#pragma once

#include "text/records.h"

enum UndoKind { OP_CMND = 1, OP_DELC, OP_INSC, OP_DSTR, OP_ISTR, OP_REPC, OP_CPOS };

// Kept small: a replacement of all matches in a big file makes millions.
struct UndoRecord {
    UndoRecord* next; // next older
    int line_no;
    int pos;
    int count;
    unsigned char kind;
    bool made_line; // an insertion at the end of the buffer that began a new last line
    char data[]; // one byte, or count bytes + NUL for OP_DSTR
};

extern int undoflag;
extern int undoing;
void undo_init(); // start values: undo on, not undoing

void undo_insert(int kind, long count, const char* datum); // datum: the char (1 byte) or DSTR bytes
int undo_op();
void undo_zot(Buffer* bp);
void undo_dump();
void undo_drop_oldest(Buffer* bp); // for room: discard the oldest record

// For the line primitives, which record a change only once it has been
// made: whether recording is on, the number of a line of the current
// buffer (taken before the change), and the push itself.
bool undo_wanted();
void undo_push(int kind, long count, const char* datum, int line_no, int pos, bool made_line = false);

