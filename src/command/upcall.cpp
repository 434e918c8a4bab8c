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

static CommandFn find_command(const char* name)
{
    const CommandName* cp = fncmatch(name);
    return cp ? cp->function : nullptr;
}

Upcalls upcall = {
    .message = mlwrite,
    .force_message = mlforce,
    .yesno = mlyesno,
    .run_hook = run_hook,
    .read_file = readin,
    .unbind_buffer = unbind_buf,
    .reply = mlreply,
    .get_key = tgetc,
    .push_key = push_key,
    .replaying = replaying,
    .bound_command = bound_command,
    .next_arg = nextarg,
    .buffer_reply = getcbuf,
    .file_reply = gtfilename,
    .command_reply = getname,
    .find_command = find_command,
    .bound_name = transbind,
};
