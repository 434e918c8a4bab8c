// The upward calls of the lower layers, filled in with the functions of
// the layers above.
#include "text/upcall.h"

#include "command/bind.h"
#include "display/input.h"
#include "display/mlwrite.h"
#include "file/filecmd.h"
#include "macro/cmdline.h"

static int run_hook(int hook)
{
    return execkey(hook == HOOK_BUFFER_ENTER ? &bufhook : &exbhook, FALSE, 1);
}

static void push_key(int c)
{
    cpending = TRUE;
    charpending = c;
}

static int replaying() { return kbdmode == KBD_PLAY; }

static int key_prefix(int c) { return bound_prefix(getbind(c)); }

Upcalls upcall = {
    mlwrite, mlforce, mlyesno, run_hook, readin, unbind_buf, mlreply, tgetc, push_key, replaying, key_prefix, nextarg,
};
