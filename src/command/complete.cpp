#include "command/complete.h"

#include <pwd.h>

#include <cstdlib>
#include <cstring>

#include "command/bind.h"
#include "display/input.h"
#include "display/keyseq.h"
#include "display/display.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "display/window.h"
#include "macro/cmdline.h"
#include "system/dirlist.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/utf8.h"

constexpr int NREPLY = NFILEN; // the longest reply is a file name

// A reply character in its message-line form: names from a directory may
// hold control bytes that would otherwise act on the terminal. The bytes
// of a UTF-8 character go out as they are.
// Past the last column only the count goes on: the terminal must not wrap
// or scroll under a long name.
static void echo(int c)
{
    c &= 0xff;
    if (utf8 && c >= 0x80) {
        if (ttcol + 1 < term.cols)
            term.write_char(c);
        ++ttcol;
        return;
    }
    char form[5];
    mlform(c, form);
    for (const char* p = form; *p; ++p) {
        if (ttcol + 1 < term.cols)
            term.write_char((unsigned char)*p);
        ++ttcol;
    }
}

// Echoes reply bytes added by completion: in UTF-8 mode by whole
// characters at their widths, so no lead byte goes out alone.
static void echo_text(const char* s, int n)
{
    for (int i = 0; i < n;) {
        if (!utf8 || (unsigned char)s[i] < 0x80) {
            echo((unsigned char)s[i++]);
            continue;
        }
        int len;
        u8_decode(s + i, n - i, &len);
        echo_u8(s + i, len);
        i += len;
    }
}

// Columns the reply character of n bytes at s takes on the message line.
static int shown_width(const char* s, int n)
{
    if (utf8)
        return u8_replywidth(s, n);
    char form[5];
    return mlform((unsigned char)*s, form);
}

// Rubs out the last column shown on the message line.
static void rubout()
{
    if (ttcol <= 0)
        return;
    if (ttcol < term.cols) {
        movecursor(term.rows, ttcol - 1);
        term.write_char(' ');
        ++ttcol;
    }
    movecursor(term.rows, ttcol - 1);
}

static const char* candidate_name(int kind, int i, Buffer** bpp)
{
    if (kind == CMP_COMMAND)
        return i <= numfunc ? names[i].name : nullptr;
    Buffer* bp = *bpp;
    if (bp == nullptr)
        return nullptr;
    *bpp = bp->next;
    return bp->name;
}

// Extends a command or buffer name as far as every candidate that begins
// with it agrees. Leaves *cpos one past the NUL when the name is unique
// and complete.
static int comp_names(int kind, char* reply, int* cpos)
{
    if (*cpos == 0)
        return FALSE;
    const int start = *cpos;
    const char* match = nullptr; // a candidate that begins with the reply
    // In UTF-8 mode the bytes agreed on are shown when the loop ends, cut
    // back to the last whole character.
    auto done = [&](bool added) {
        reply[*cpos] = 0;
        if (utf8 && match) {
            int end = u8_cut(match, (int)std::strlen(match), *cpos);
            *cpos = end > start ? end : start;
            reply[*cpos] = 0;
            echo_text(reply + start, *cpos - start);
            term.flush();
            added = *cpos > start;
        }
        return added;
    };
    bool added = false;
    while (*cpos < NREPLY - 1) {
        reply[*cpos] = 0;
        int len = *cpos;
        int next = -1; // the character after the reply in the candidates
        bool ambiguous = false;
        Buffer* bp = bheadp;
        for (int i = 0;; ++i) {
            const char* name = candidate_name(kind, i, &bp);
            if (name == nullptr)
                break;
            if (kind == CMP_COMMAND && i == numfunc)
                break; // the terminating entry is no candidate
            if (std::strncmp(name, reply, len) != 0)
                continue;
            match = name;
            int c = (unsigned char)name[len];
            if (next < 0)
                next = c;
            else if (c != next) {
                ambiguous = true;
                break;
            }
        }
        if (ambiguous)
            return done(added);
        if (next < 0) {
            if (!added)
                term.beep();
            return done(added);
        }
        reply[(*cpos)++] = (char)next;
        added = true;
        if (next == 0) { // unique and complete
            if (utf8) {
                echo_text(reply + start, *cpos - 1 - start);
                term.flush();
            }
            return TRUE;
        }
        if (!utf8) {
            echo(next);
            term.flush();
        }
    }
    return done(added);
}

static int comp_command(char* reply, int* cpos) { return comp_names(CMP_COMMAND, reply, cpos); }
static int comp_buffer(char* reply, int* cpos) { return comp_names(CMP_BUFFER, reply, cpos); }

static int comp_file(char* reply, int* cpos)
{
    if (*cpos == 0)
        return FALSE;
    reply[*cpos] = 0;
    int len = *cpos;
    char common[NFILEN];
    int clen = 0; // bytes every candidate so far shares with common
    int matches = 0;
    for (const char* fn = getffile(reply); fn; fn = getnfile()) {
        if (std::strncmp(fn, reply, len) != 0)
            continue;
        if (matches++ == 0) {
            bytecopy(common, fn, NFILEN - 1);
            clen = (int)std::strlen(common);
            continue;
        }
        if (fn[len] != common[len]) {
            closeffile();
            return FALSE; // they differ right after the reply: no extension
        }
        int i = len;
        while (i < clen && fn[i] == common[i])
            ++i;
        clen = i;
    }
    closeffile();
    if (matches == 0) {
        term.beep();
        return FALSE;
    }
    int room = NREPLY - 1 - *cpos;
    if (clen - len > room)
        term.beep(); // the reply is full: the name is not taken whole
    int end = len + (clen - len < room ? clen - len : room);
    if (utf8) { // common is a whole name: its shared part ends on a character
        int cut = u8_cut(common, (int)std::strlen(common), end);
        end = cut > len ? cut : len;
    }
    std::memcpy(reply + *cpos, common + len, (std::size_t)(end - len));
    echo_text(common + len, end - len);
    *cpos += end - len;
    reply[*cpos] = 0;
    term.flush();
    if (matches == 1 && *cpos > 0 && reply[*cpos - 1] != '/' && end == clen && common[end] == 0)
        ++*cpos; // a unique plain file: done
    return TRUE;
}

// Fills "[Completion list]" with the candidates beginning with the reply
// and shows it in a pop-up window.
static int clist(int kind, const char* reply)
{
    Buffer* lp = bfind("[Completion list]", TRUE, BUF_INVISIBLE);
    if (lp == nullptr || bclear(lp) != TRUE) {
        ctrlg(FALSE, 0);
        term.flush();
        return FALSE;
    }
    std::size_t len = std::strlen(reply);
    if (kind == CMP_FILENAME) {
        for (const char* fn = getffile(reply); fn; fn = getnfile())
            if (std::strncmp(fn, reply, len) == 0 && addline(lp, fn) != TRUE)
                break;
        closeffile();
    } else if (kind == CMP_COMMAND) {
        for (int i = 0; i <= numfunc; ++i)
            if (std::strncmp(names[i].name, reply, len) == 0 && addline(lp, names[i].name) != TRUE)
                break;
    } else {
        for (Buffer* bp = bheadp; bp; bp = bp->next)
            if (std::strncmp(bp->name, reply, len) == 0 && addline(lp, bp->name) != TRUE)
                break;
    }
    lp->flags &= ~BUF_CHANGED;
    wpopup(lp);
    return TRUE;
}

static void show_prompt(const char* prompt, const char* defval, int kind, const char* reply)
{
    if (kind == CMP_COMMAND)
        mlwrite("%s%s", prompt, reply);
    else if (defval)
        mlwrite("%s[%s]: %s", prompt, defval, reply);
    else
        mlwrite("%s: %s", prompt, reply);
}

// "~/" and "~user/" become a home directory; keeps the result in bounds.
static void expand_home(char* reply, int* cpos)
{
    char user[NREPLY];
    bytecopy(user, reply + 1, NREPLY - 1);
    char out[NFILEN];
    struct passwd* pw = user[0] ? getpwnam(user) : nullptr;
    if (pw && pw->pw_dir && pw->pw_dir[0]) {
        bytecopy(out, pw->pw_dir, NFILEN - 1);
    } else {
        bytecopy(out, std::getenv("HOME"), NFILEN - 1);
        if (user[0]) {
            char* slash = std::strrchr(out, '/');
            if (slash)
                slash[1] = 0;
            std::size_t n = std::strlen(out);
            bytecopy(out + n, user, (int)(NFILEN - 1 - n));
        }
    }
    std::size_t n = std::strlen(out);
    if ((n == 0 || out[n - 1] != '/') && n < NFILEN - 1) {
        out[n++] = '/';
        out[n] = 0;
    }
    bytecopy(reply, out, NREPLY - 1);
    *cpos = (int)std::strlen(reply);
}

static void expand_env(char* reply, int* cpos)
{
    const char* val = std::getenv(reply + 1);
    char out[NREPLY];
    bytecopy(out, val ? val : "", NREPLY - 2);
    std::size_t n = std::strlen(out);
    if (n == 0 || out[n - 1] != '/') {
        out[n++] = '/';
        out[n] = 0;
    }
    bytecopy(reply, out, NREPLY - 1);
    *cpos = (int)std::strlen(reply);
}

// The name being typed, for drawing it again after a size change.
static struct {
    const char* prompt;
    const char* defval;
    int kind;
    char* reply;
    const int* cpos;
} typing;

static void redraw_typing()
{
    typing.reply[*typing.cpos] = 0;
    show_prompt(typing.prompt, typing.defval, typing.kind, typing.reply);
    term.flush();
}

const char* complete(const char* prompt, const char* defval, int kind, int limit)
{
    static char reply[NREPLY];
    if (limit > NREPLY)
        limit = NREPLY;
    --limit; // the longest name: the field keeps room for its NUL
    if (clexec) { // a running command line supplies the name
        if (macarg(reply) != TRUE)
            return nullptr;
        reply[limit] = 0;
        return reply;
    }
    int cpos = 0;
    reply[0] = 0;
    show_prompt(prompt, defval, kind, "");
    auto outer = typing;
    void (*outer_hook)() = redraw_hook;
    typing = {prompt, defval, kind, reply, &cpos};
    redraw_hook = redraw_typing;
    struct Restore {
        decltype(typing) was;
        void (*hook)();
        ~Restore()
        {
            typing = was;
            redraw_hook = hook;
        }
    } restore{outer, outer_hook};
    auto add = [&](int c) {
        char seq[5];
        if (utf8 && keybytes(c, seq) > 1) {
            // A whole multi-byte character, or nothing when it does not fit.
            int n = (int)std::strlen(seq);
            if (cpos + n <= limit) {
                std::memcpy(reply + cpos, seq, (std::size_t)n);
                cpos += n;
                reply[cpos] = 0;
                echo_u8(seq, n);
                term.flush();
            } else {
                term.beep();
            }
            return;
        }
        if (cpos >= limit) {
            term.beep(); // a full reply takes no more
            return;
        }
        reply[cpos++] = (char)c;
        reply[cpos] = 0;
        echo(c);
        term.flush();
    };
    for (;;) {
        int key = get_key();
        if (key == KEY_PASTE) {
            // The first line of a paste, as if typed; no completion.
            for (char ch : paste_text) {
                unsigned char u = (unsigned char)ch;
                if (u == '\r' || u == '\n')
                    break;
                if (cpos >= limit) {
                    term.beep(); // what fits is kept
                    break;
                }
                if (u >= ' ' && u != 127) // a pasted name may hold blanks
                    add(u);
            }
            continue;
        }
        int c = ectoc(key);
        // First: the abort key may be bound to a function key.
        if (key == abortc) {
            ctrlg(FALSE, 0);
            term.flush();
            return nullptr;
        }
        if (key & (KEY_MOUSE | KEY_SPEC))
            continue;
        if (key == quotec) {
            // The next character is part of the name, a blank too (a file
            // name may hold one); one the prompt cannot show is refused.
            int next = get_key();
            int q = ectoc(next) & 0xff;
            if ((next & (KEY_MOUSE | KEY_SPEC)) || q < ' ' || q == 127)
                term.beep();
            else
                add(q);
            continue;
        }
        if (c == '\r' || c == '\n') {
            reply[cpos] = 0;
            if (cpos == 0 && defval)
                return defval;
            mlerase();
            return reply;
        }
        if (c == 8 || c == 127) {
            if (cpos > 0) {
                int at = utf8 ? u8_prev(reply, cpos, cpos) : cpos - 1;
                for (int w = shown_width(reply + at, cpos - at); w > 0; --w)
                    rubout();
                cpos = at;
                term.flush();
            }
            continue;
        }
        if (c == 21) {
            while (cpos > 0) {
                int at = utf8 ? u8_prev(reply, cpos, cpos) : cpos - 1;
                for (int w = shown_width(reply + at, cpos - at); w > 0; --w)
                    rubout();
                cpos = at;
            }
            term.flush();
            continue;
        }
        if (c == ' ' || c == '\t' || key == sterm) {
            if (kind == CMP_COMMAND)
                comp_command(reply, &cpos);
            else if (kind == CMP_BUFFER)
                comp_buffer(reply, &cpos);
            else
                comp_file(reply, &cpos);
            term.flush();
            if (cpos > 0 && reply[cpos - 1] == 0) {
                mlerase();
                return reply;
            }
            c = '?'; // not complete: show the candidates
        }
        if (kind == CMP_FILENAME && c == '/' && cpos > 0 && reply[0] == '~' && std::getenv("HOME")) {
            reply[cpos] = 0;
            expand_home(reply, &cpos);
            show_prompt(prompt, defval, kind, reply);
            continue;
        }
        if (kind == CMP_FILENAME && c == '/' && cpos > 1 && reply[0] == '$') {
            reply[cpos] = 0;
            expand_env(reply, &cpos);
            show_prompt(prompt, defval, kind, reply);
            continue;
        }
        if (c == '?') {
            reply[cpos] = 0;
            clist(kind, reply);
            update(FALSE);
            show_prompt(prompt, defval, kind, reply);
            continue;
        }
        if (c > ' ' && c < 256)
            add(c);
    }
}

CommandFn getname(const char* prompt)
{
    const char* name = complete(prompt, nullptr, CMP_COMMAND, NSTRING);
    if (name == nullptr)
        return nullptr;
    const CommandName* cn = fncmatch(name);
    return cn ? cn->function : nullptr;
}

Buffer* getcbuf(const char* prompt, const char* defval, int createflag)
{
    const char* name = complete(prompt, defval, CMP_BUFFER, NBUFN);
    if (name == nullptr)
        return nullptr;
    if (name[0] == 0)
        return nullptr;
    char bname[NBUFN];
    bytecopy(bname, name, NBUFN - 1);
    return bfind(bname, createflag, 0);
}

const char* gtfilename(const char* prompt)
{
    const char* defval = curbp && curbp->file_name[0] ? curbp->file_name : nullptr;
    return complete(prompt, defval, CMP_FILENAME, NFILEN);
}
