// Undo: a stack of records per buffer describing its changes in reverse.
#pragma once

#include "text/records.h"

enum UndoKind { OP_CMND = 1, OP_DELC, OP_INSC, OP_DSTR, OP_ISTR, OP_REPC, OP_CPOS };

struct UndoRecord {
    UndoRecord* next; // next older
    int kind;
    int line_no;
    int pos;
    int count;
    char data[]; // one byte, or count bytes + NUL for OP_DSTR
};

extern int undoflag;
extern int undoing;

void undo_insert(int kind, long count, const char* datum); // datum: the char (1 byte) or DSTR bytes
int undo_op();
void undo_zot(Buffer* bp);
void undo_dump();
int undolist();
void undo_drop_oldest(Buffer* bp); // for room: discard the oldest record

int undo(int f, int n);
int undo_delete(int f, int n);
int undo_list(int f, int n);
