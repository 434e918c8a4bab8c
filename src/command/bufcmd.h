// Buffer commands: choosing, naming, killing and listing buffers.
#pragma once

int makelist(int iflag);
int usebuffer(int f, int n);
int nextbuffer(int f, int n);
int killbuffer(int f, int n);
int popbuffer(int f, int n);
int namebuffer(int f, int n);
int listbuffers(int f, int n);
int unmark(int f, int n);
