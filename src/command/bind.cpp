#include "command/bind.h"

#include <cstring>

#include "command/loop.h"
#include "display/mlwrite.h"
#include "edit/word.h"
#include "macro/exec.h"
#include "text/buffer.h"
#include "text/chartab.h"
#include "text/undo.h"

KeyBinding keytab[NBINDS];
KeyBinding readhook, wraphook, cmdhook, writehook, bufhook, exbhook, exithook;
int reptc, abortc, quotec, sterm, isterm;

static KeyBinding* const hooks[] = {&readhook, &wraphook, &cmdhook, &writehook, &bufhook, &exbhook, &exithook};

void bind_init()
{
    for (auto& kb : keytab)
        kb = KeyBinding{0, BIND_EMPTY, nullptr};
    // Each command row places its own default keys.
    for (int i = 0; i < numfunc; ++i)
        for (const DefaultKey& k : names[i].keys)
            if (k.key)
                keytab[k.slot] = KeyBinding{stock(k.key), BIND_COMMAND, (void*)names[i].function};

    for (KeyBinding* hp : hooks)
        *hp = KeyBinding{0, BIND_COMMAND, (void*)nullproc};
    wraphook.target = (void*)wrapword;

    reptc = KEY_CTRL | 'U';
    abortc = KEY_CTRL | 'G';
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

void cmdstr(int code, char* out)
{
    char* p = out;
    bool prefixed = false;
    auto put = [&](const char* s) {
        while (*s)
            *p++ = *s++;
    };
    if (code & KEY_CTLX) {
        put("^X");
        prefixed = true;
    }
    if (code & KEY_ALT) {
        put("A-");
        prefixed = true;
    }
    if (code & KEY_SHIFT) {
        put("S-");
        prefixed = true;
    }
    if (code & KEY_MOUSE) {
        put("MS");
        prefixed = true;
    }
    if (code & KEY_META) {
        put("M-");
        prefixed = true;
    }
    if (code & KEY_SPEC) {
        put("FN");
        prefixed = true;
    }
    int ch = code & 0xff;
    if (code & KEY_CTRL) {
        *p++ = '^';
        if (!prefixed && ch == ' ')
            ch = '@';
    }
    *p++ = (char)ch;
    *p = 0;
}

int stock(const char* text)
{
    const unsigned char* s = (const unsigned char*)text;
    int flags = 0;
    if (s[0] == '^' && s[1] == 'X' && s[2]) {
        flags |= KEY_CTLX;
        s += 2;
    }
    static constexpr struct {
        char a, b;
        int flag;
    } marks[] = {{'A', '-', KEY_ALT}, {'S', '-', KEY_SHIFT}, {'M', 'S', KEY_MOUSE}, {'M', '-', KEY_META}, {'F', 'N', KEY_SPEC}};
    for (auto& m : marks)
        if (s[0] == m.a && s[1] == m.b) {
            flags |= m.flag;
            s += 2;
        }
    int ch;
    if (s[0] == '^' && s[1]) {
        flags |= KEY_CTRL;
        ++s;
        ch = s[0] == '@' ? ' ' : s[0];
    } else {
        ch = s[0];
    }
    if (ch < 32) {
        flags |= KEY_CTRL;
        ch += 64;
    }
    if ((flags & (KEY_META | KEY_CTLX)) && !(flags & (KEY_SPEC | KEY_MOUSE | KEY_SHIFT | KEY_ALT)))
        ch = upperc(ch);
    return flags | ch;
}

const char* getfname(const KeyBinding* kp)
{
    if (!kp)
        return nullptr;
    if (kp->kind == BIND_COMMAND)
        return getfname(bind_fn(kp));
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
