// Commands that bind, unbind, describe and list keys, and help.
#pragma once

#include "command/bind.h"

int addbind(int code, int kind, void* target); // add or replace a binding
int set_key(KeyBinding* hook, const char* name);

int bindtokey(int f, int n);  // bind-to-key
int macrotokey(int f, int n); // macro-to-key
int unbindkey(int f, int n);  // unbind-key
int deskey(int f, int n);     // describe-key
int desbind(int f, int n);    // describe-bindings
int apro(int f, int n);       // apropos
int help(int f, int n);       // help
