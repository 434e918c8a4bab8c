// The upward calls of the lower layers, filled in with the functions of
// the layers above.
#include "text/upcall.h"

#include "command/bind.h"
#include "command/complete.h"
#include "command/describe.h"
#include "display/input.h"
#include "display/mlwrite.h"
#include "display/screen.h"
#include "file/filecmd.h"
#include "file/recovery_copy.h"
#include "macro/cmdline.h"

// A hook number is a position in this table, from 0 for exbhook to 6 for exithook. Callers must
// stay in that range, and reordering the entries changes which hook a number means.
static KeyBinding* const hooks[] = {&exbhook, &bufhook, &wraphook, &readhook, &writehook, &cmdhook, &exithook};

static int run_hook(int hook) { return execkey(hooks[hook], FALSE, 1); }

static const char* hook_name(int hook)
{
    // An empty hook and a function without a name both end as "", so the caller gets no null.
    const char* name = hooks[hook]->kind == BIND_EMPTY ? nullptr : getfname(hooks[hook]);
    return name ? name : "";
}

static int set_hook(int hook, const char* v)
{
    set_key(hooks[hook], v); // an unknown name is reported there; the setting stands
    return TRUE;
}

static void push_key(int c)
{
    // There is one slot: a second key pushed before the first is read replaces it.
    cpending = TRUE;
    charpending = c;
}

static int replaying() { return kbdmode == KBD_PLAY; }

static CommandFn bound_command(int c)
{
    KeyBinding* kp = getbind(c);
    // Null covers both an unbound key and one bound to something other than a command.
    return kp && kp->kind == BIND_COMMAND ? bind_fn(kp) : nullptr;
}

static CommandFn find_command(const char* name)
{
    const CommandName* cp = fncmatch(name);
    return cp ? cp->function : nullptr;
}

// Lower layers call through these pointers, as the pop-up listing does to read a key and push it
// back. The initializers must follow the member order of Upcalls.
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
    .hook_name = hook_name,
    .set_hook = set_hook,
    .resized = screen_resized,
    .buffer_gone = recovery_forget,
};
