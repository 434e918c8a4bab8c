// The calls the lower layers make into the layers above them, in one
// record so that they stay a short visible list and tests can replace an
// entry. command/upcall.cpp fills it in before anything runs.
#pragma once

#include "text/flags.h"
#include "text/records.h"

enum Hook { HOOK_BUFFER_LEAVE, HOOK_BUFFER_ENTER, HOOK_WRAP, HOOK_READ, HOOK_WRITE, HOOK_COMMAND, HOOK_EXIT };

struct Upcalls {
    void (*message)(const char* fmt, ...);           // report on the message line (mlwrite)
    void (*force_message)(const char* text);         // verbatim, even while messages are off
    int (*yesno)(const char* prompt);                // the user's answer, or a running command line's
    int (*run_hook)(int hook);                       // run a Hook; its status
    int (*read_file)(const char* fname, int lockfl); // read a buffer whose file is not read yet
    void (*unbind_buffer)(Buffer* bp);               // drop the keys bound to a procedure buffer
    int (*reply)(const char* prompt, char* buf, int nbuf); // a reply, typed or from a running command line
    int (*get_key)();                                // the next key, for a pop-up listing's pause
    void (*push_key)(int c);                         // read c again as the next key
    int (*replaying)();                              // a keyboard macro is being replayed
    CommandFn (*bound_command)(int c);               // the command bound to key c, or null
    int (*next_arg)(const char* prompt, char* buf, int nbuf, int eolchar); // a prompt's answer from the
                                                     // running command line
    Buffer* (*buffer_reply)(const char* prompt, const char* dflt, int create); // a buffer name, completed
    const char* (*file_reply)(const char* prompt);   // a file name, completed; null when none was given
    CommandFn (*command_reply)(const char* prompt);  // a command name, completed; null when none was given
    CommandFn (*find_command)(const char* name);     // the command of that name, or null
    const char* (*bound_name)(const char* key);      // name bound to a key in notation, or "ERROR"
    const char* (*hook_name)(int hook);              // what a Hook runs; "" when nothing
    int (*set_hook)(int hook, const char* name);     // bind a Hook to a command or procedure name
    void (*resized)();                               // the terminal changed size: fit and redraw
    void (*buffer_gone)(Buffer* bp);                 // bp is about to be freed: files kept for it go
};

extern Upcalls upcall;
