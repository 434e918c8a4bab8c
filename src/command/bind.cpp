/*
 * Maps key codes to commands or procedure buffers and runs what a key is bound to. The table keeps
 * its used entries together at the front, and the first BIND_EMPTY entry ends a search, so removal
 * must leave no gap. bind_init sets up the table, hooks and special keys before lookups; getbind
 * then finds an entry that execkey runs or getfname names.
 */
#include "command/bind.h"

#include <cstring>

#include "command/loop.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "edit/word.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/chartab.h"
#include "text/undo.h"

KeyBinding keytab[NBINDS];
KeyBinding readhook, wraphook, cmdhook, writehook, bufhook, exbhook, exithook;

static KeyBinding* const hooks[] = {&readhook, &wraphook, &cmdhook, &writehook, &bufhook, &exbhook, &exithook};

void bind_init()
{
    // Empties the table first, since the defaults fill only their own slots. Those slots must run
    // from 0 without a gap: getbind would not see a binding behind an empty one.
    for (auto& kb : keytab)
        kb = KeyBinding{0, BIND_EMPTY, nullptr};
    // Each command row places its own default keys.
    for (int i = 0; i < numfunc; ++i)
        for (const DefaultKey& k : names[i].keys)
            if (k.key)
                keytab[k.slot] = KeyBinding{stock(k.key), BIND_COMMAND, (void*)names[i].function};

    for (KeyBinding* hp : hooks)
        *hp = KeyBinding{0, BIND_COMMAND, (void*)nullproc};
    // Has to follow the loop, which would otherwise put nullproc back.
    wraphook.target = (void*)wrapword;

    reptc = KEY_CTRL | 'U';
    abortc = KEY_CTRL | 'G';
    intr_setkey(abortc);
    quotec = KEY_CTRL | 'Q';
    sterm = isterm = KEY_CTRL | '[';
}

KeyBinding* getbind(int code)
{
    for (KeyBinding* kp = keytab; kp < keytab + NBINDS && kp->kind != BIND_EMPTY; ++kp)
        if (kp->code == code)
            return kp;
    return nullptr;
}

static int usedbinds()
{
    int n = 0;
    while (n < NBINDS && keytab[n].kind != BIND_EMPTY)
        ++n;
    return n;
}

// Removes the entry at kp by moving the last used entry into its place.
static void dropbind(KeyBinding* kp)
{
    // Needs at least one used entry. When kp is itself the last one, it is copied onto itself and
    // then emptied.
    KeyBinding* last = keytab + usedbinds() - 1;
    *kp = *last;
    *last = KeyBinding{0, BIND_EMPTY, nullptr};
}

void unbind_buf(Buffer* bp)
{
    KeyBinding* kp = keytab;
    while (kp < keytab + NBINDS && kp->kind != BIND_EMPTY) {
        if (kp->kind == BIND_PROCEDURE && kp->target == bp)
            dropbind(kp); // the former last entry now sits here: look again
        else
            ++kp;
    }
    // A hook naming the procedure would run freed memory at its next event.
    for (KeyBinding* hp : hooks)
        if (hp->kind == BIND_PROCEDURE && hp->target == bp)
            *hp = KeyBinding{0, BIND_EMPTY, nullptr};
}

// A command gets f and n as they are; a procedure ignores f and runs n times, stopping at the
// first status other than TRUE. With n zero or negative it does not run and the result is TRUE, as
// for a null kp.
int execkey(KeyBinding* kp, int f, int n)
{
    if (!kp)
        return TRUE;
    switch (kp->kind) {
    case BIND_COMMAND:
        undo_insert(OP_CMND, 0, nullptr);
        return bind_fn(kp)(f, n);
    case BIND_PROCEDURE:
        for (int i = 0; i < n; ++i) {
            int status = dobuf((Buffer*)kp->target);
            if (status != TRUE)
                return status;
        }
        return TRUE;
    default:
        return TRUE;
    }
}

const char* getfname(const KeyBinding* kp)
{
    if (!kp)
        return nullptr;
    if (kp->kind == BIND_COMMAND)
        return getfname(bind_fn(kp));
    // The target is only compared with the listed buffers, not followed, so one that is no longer
    // listed gives null.
    if (kp->kind == BIND_PROCEDURE)
        for (Buffer* bp = bheadp; bp; bp = bp->next)
            if (bp == kp->target)
                return bp->name;
    return nullptr;
}

const char* transbind(const char* key)
{
    const char* name = getfname(getbind(stock(key)));
    return name ? name : "ERROR";
}
