// The yank commands: inserting, cycling and clearing the kill ring.
#pragma once

int yank(int f, int n);       // yank
int yank_pop(int f, int n);   // yank-pop
int cycle_ring(int f, int n); // cycle-ring
int clear_ring(int f, int n); // delete-kill-ring
