// The yank commands: inserting, cycling and clearing the kill ring.
#pragma once

int yank(int f, int n);
int yank_pop(int f, int n);
int cycle_ring(int f, int n);
int clear_ring(int f, int n);
