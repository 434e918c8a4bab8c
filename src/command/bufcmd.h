// Buffer commands: choosing, naming, killing and listing buffers.
#pragma once

int makelist(int iflag);
int usebuffer(int f, int n);   // select-buffer
int nextbuffer(int f, int n);  // next-buffer
int killbuffer(int f, int n);  // delete-buffer
int popbuffer(int f, int n);   // pop-buffer
int namebuffer(int f, int n);  // name-buffer
int listbuffers(int f, int n); // list-buffers
int unmark(int f, int n);      // unmark-buffer
