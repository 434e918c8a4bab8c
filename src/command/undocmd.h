// Undo commands and the undo listing.
#pragma once

int undolist();
int undo(int f, int n);        // undo
int undo_delete(int f, int n); // delete-undos
int undo_list(int f, int n);   // list-undos
