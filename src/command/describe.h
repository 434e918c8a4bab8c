// Commands that bind, unbind, describe and list keys, and help.
#pragma once

#include "command/bind.h"

int getckey(int rawflag);
int unbindchar(int code);
int addbind(int code, int kind, void* target); // add or replace a binding
int set_key(KeyBinding* hook, const char* name);
int strinc(const char* text, const char* part);

int bindtokey(int f, int n);
int macrotokey(int f, int n);
int unbindkey(int f, int n);
int deskey(int f, int n);
int desbind(int f, int n);
int apro(int f, int n);
int help(int f, int n);
