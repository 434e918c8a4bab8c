// The upward calls of the lower layers, filled in with the functions of
// the layers above.
#include "text/upcall.h"

#include "command/bind.h"
#include "command/complete.h"
#include "display/input.h"
#include "display/mlwrite.h"
#include "file/filecmd.h"
#include "macro/cmdline.h"

static int run_hook(int hook)
{
    KeyBinding* const hooks[] = {&exbhook, &bufhook, &wraphook, &readhook, &writehook};
    return execkey(hooks[hook], FALSE, 1);
}

static void push_key(int c)
{
    cpending = TRUE;
    charpending = c;
}

static int replaying() { return kbdmode == KBD_PLAY; }

static CommandFn bound_command(int c)
{
    KeyBinding* kp = getbind(c);
    return kp && kp->kind == BIND_COMMAND ? bind_fn(kp) : nullptr;
}

Upcalls upcall = {
    mlwrite, mlforce, mlyesno, run_hook, readin, unbind_buf, mlreply, tgetc, push_key, replaying, bound_command, nextarg, getcbuf, gtfilename,
};
