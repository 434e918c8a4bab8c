#include "display/input.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "display/interrupt.h"
#include "display/keyseq.h"
#include "display/mlwrite.h"
#include "display/term.h"
#include "text/chartab.h"
#include "text/upcall.h"
#include "text/utf8.h"

int kbdm[NKBDM];
int* kbdptr = kbdm;
int* kbdend = kbdm;
int kbdmode = KBD_STOP;
int kbdrep = 0;
int kbdabort = FALSE;
int cpending = FALSE, charpending = 0;
int lastkey = 0;
int disinp = TRUE;
int xpos = 0, ypos = 0;

// The texts of the pastes in the recording, in order: the recording holds
// KEY_PASTE and then its index here, so that a replay inserts what was
// pasted then, not whatever was pasted last.
static std::vector<std::string> kbdpastes;

void input_init()
{
    kbdpastes.clear();
    kbdptr = kbdend = kbdm;
    kbdmode = KBD_STOP;
    kbdrep = 0;
    kbdabort = FALSE;
    cpending = FALSE;
    charpending = 0;
    lastkey = 0;
    disinp = TRUE;
    xpos = ypos = 0;
    intr_reset();
}

int ctoec(int c)
{
    if (c == 0)
        return KEY_CTRL | ' ';
    if ((c >= 1 && c <= 31) || c == 127)
        return KEY_CTRL | (c ^ 0x40);
    return c;
}

int ectoc(int c)
{
    if (c == (KEY_CTRL | ' '))
        return 0;
    if (c & KEY_CTRL)
        c = (c & ~KEY_CTRL) ^ 0x40;
    if (c & KEY_SPEC)
        c &= 0xff;
    return c;
}

void kbdrecord()
{
    kbdpastes.clear();
    kbdptr = kbdend = kbdm;
    kbdmode = KBD_RECORD;
}

// Ends a recording that has no room left.
static void kbdfull()
{
    kbdmode = KBD_STOP;
    term.beep();
}

// A paste takes two slots: the code and the index of its text.
static void record_paste()
{
    if (kbdptr + 2 > &kbdm[NKBDM - 1]) {
        kbdfull();
        return;
    }
    kbdpastes.push_back(paste_text);
    *kbdptr++ = KEY_PASTE;
    *kbdptr++ = (int)kbdpastes.size() - 1;
    kbdend = kbdptr;
    if (kbdptr >= &kbdm[NKBDM - 1])
        kbdfull();
}

static int replay_next()
{
    int c = *kbdptr++;
    if (c == KEY_PASTE && kbdptr < kbdend) {
        int at = *kbdptr++;
        if (at >= 0 && at < (int)kbdpastes.size())
            paste_text = kbdpastes[(std::size_t)at];
    }
    return c;
}

int tgetc()
{
    // A pushed-back code was read, and recorded, once already: it goes
    // before the rest of a macro being replayed (it came from there) and
    // is not stored a second time.
    if (cpending) {
        cpending = FALSE;
        lastkey = charpending;
        return charpending;
    }
    if (kbdmode == KBD_PLAY) {
        // A replay stops at the abort key: the loop then runs the key on
        // its own, not as the end of a prefixed key replayed half-way.
        if (interrupted()) {
            kbdmode = KBD_STOP;
            kbdrep = 0;
            kbdabort = TRUE;
            update(FALSE);
            intr_reset();
            return abortc;
        }
        if (kbdptr < kbdend)
            return replay_next();
        // An empty recording has nothing to start again with.
        if (--kbdrep > 0 && kbdend > kbdm) {
            kbdptr = kbdm;
            return replay_next();
        }
        kbdmode = KBD_STOP;
        update(FALSE);
    }

    // A run that was aborted asks no more: the key it wanted is the abort
    // key, and the run stops at its next line.
    if (intr_hold > 0 && intr_aborted)
        return abortc;
    // The user was asked again: an abort seen before is over, and the
    // work this key starts is new.
    int c = term.read_code();
    intr_reset();
    if (intr_hold > 0 && ctoec(c) == abortc && !inputgone)
        intr_aborted = TRUE;
    // The abort code a vanished terminal hands out is no keystroke: it
    // must not end up in a recording. Nor can a swallowed sequence be.
    if (inputgone)
        return c;
    if (c == KEY_PASTE) {
        if (kbdmode == KBD_RECORD)
            record_paste();
        return c;
    }
    if (c & ~0xffff)
        return c;
    lastkey = c;

    if (kbdmode == KBD_RECORD) {
        *kbdptr++ = c & 0xffff;
        kbdend = kbdptr;
        if (kbdptr >= &kbdm[NKBDM - 1])
            kbdfull();
    }
    return c;
}

char keychar[5];
int keychar_len;

// UTF-8 mode: the rest of a character whose first byte c was just read.
// The key stays that first byte; keychar holds every byte read, so an
// insertion puts in the whole character as one keystroke. A byte that
// cannot continue it is read again as the next key.
static void gather_utf8(int c)
{
    keychar[0] = (char)c;
    keychar_len = 1;
    int need = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    while (keychar_len < need) {
        int d = tgetc();
        if ((d & ~0xff) || (d & 0xc0) != 0x80) {
            cpending = TRUE;
            charpending = d;
            break;
        }
        keychar[keychar_len++] = (char)d;
    }
    keychar[keychar_len] = 0;
}

int get_key()
{
    keychar_len = 0;
    int c = tgetc();
    // A vanished terminal hands out ^G; with the abort key bound elsewhere
    // every prompt would read it forever and never unwind.
    if (inputgone)
        return abortc;
    if (c == 0) {
        // A key sent in parts: flag byte, (mouse column and row), character.
        int flags = tgetc() & 0xff;
        if (flags & (KEY_MOUSE >> 8)) {
            xpos = tgetc();
            ypos = tgetc();
        }
        c = (tgetc() & 0xff) | (flags << 8);
    }
    int ch = c & 0xff;
    if (ch < 32 || ch == 127)
        c = (c & ~0xff) | KEY_CTRL | (ch ^ 0x40);
    else if (utf8 && c >= 0xc2 && c <= 0xf4 && !inputgone)
        gather_utf8(c);
    return c;
}

int keybytes(int c, char* out)
{
    if (keychar_len > 1 && c == (unsigned char)keychar[0]) {
        std::memcpy(out, keychar, (std::size_t)keychar_len + 1);
        return keychar_len;
    }
    out[0] = (char)c;
    out[1] = 0;
    return 1;
}

int getcmd()
{
    int c = get_key();
    int flag = prefix_flag(upcall.bound_command(c));
    if (!flag)
        return c;
    c = get_key();
    return (c & ~0xff) | upperc(c & 0xff) | flag;
}

// The message line is written character by character here so that the
// column count stays exact; the terminal's cursor follows ttcol. The last
// column stays empty so the terminal never scrolls.
static void msgchar(int c)
{
    if (ttcol + 1 < term.cols)
        term.write_char(c);
    ++ttcol;
}

// Text on the message line; while input is hidden only the cursor moves.
static void outstring(const char* text)
{
    for (; *text; ++text) {
        if (disinp)
            msgchar((unsigned char)*text);
        else
            ++ttcol;
    }
}

// Columns a reply character takes on the message line.
static int replywidth(int c)
{
    if (c == '\r')
        return 4; // "<NL>"
    char form[5];
    return mlform(c, form);
}

// UTF-8 mode: the reply character in s[0..n) (one character with its
// marks) on the message line, whole, by its width; a bad byte as its
// escape. Returns the columns it took.
int echo_u8(const char* s, int n)
{
    int len;
    int cp = u8_decode(s, n, &len);
    int w = cp < 0 ? -1 : u8_width(cp);
    if (w < 0) {
        static const char hex[] = "0123456789ABCDEF";
        int b = (unsigned char)s[0];
        const char e[5] = {'\\', 'x', hex[b >> 4], hex[b & 15], 0};
        outstring(e);
        return U8_ESCAPE_COLS;
    }
    if (disinp && ttcol + w < term.cols)
        for (int k = 0; k < n; ++k)
            term.write_char((unsigned char)s[k]);
    ttcol += w;
    return w;
}

int u8_replywidth(const char* s, int n)
{
    int len;
    int cp = u8_decode(s, n, &len);
    int w = cp < 0 ? -1 : u8_width(cp);
    return w < 0 ? U8_ESCAPE_COLS : w;
}

static void rubout(int width)
{
    for (; width > 0 && ttcol > 0; --width) {
        int col = ttcol - 1;
        if (disinp) {
            movecursor(term.rows, col);
            msgchar(' ');
        }
        movecursor(term.rows, col);
    }
}

// Takes the last character of the reply back off the screen and the
// reply: in UTF-8 mode a whole character, by the columns it took.
static void rubchar(const char* buf, int* cpos)
{
    if (utf8 && (unsigned char)buf[*cpos - 1] >= 0x80) {
        int at = u8_prev(buf, *cpos, *cpos);
        rubout(u8_replywidth(buf + at, *cpos - at));
        *cpos = at;
    } else {
        --*cpos;
        rubout(replywidth((unsigned char)buf[*cpos]));
    }
}

static void echoreply(int c)
{
    if (c == '\r') {
        outstring("<NL>");
    } else {
        char s[5];
        mlform(c, s);
        outstring(s);
    }
}

// Echoes reply bytes s[from, to): in UTF-8 mode by whole characters, as
// they were shown when typed.
static void echo_reply_text(const char* s, int from, int to)
{
    for (int i = from; i < to;) {
        if (!utf8 || (unsigned char)s[i] < 0x80) {
            echoreply((unsigned char)s[i++]);
            continue;
        }
        int next = u8_next(s, to, i);
        echo_u8(s + i, next - i);
        i = next;
    }
}

// The reply being typed, for drawing it again after a size change.
static const char* reply_prompt;
static const char* reply_buf;
static const int* reply_len;

// A prompt drawn by mlprompt (with the default it offers), drawn again
// the same way.
static const char* shown_prompt;
static const char* shown_dflt;
static int shown_eol;

static void replyredraw()
{
    if (reply_prompt && discmd)
        mlwrite("%s", reply_prompt);
    else if (shown_prompt && discmd)
        mlprompt(shown_prompt, shown_dflt, shown_eol);
    else
        movecursor(term.rows, 0);
    if (reply_buf)
        echo_reply_text(reply_buf, 0, *reply_len);
    term.flush();
}

// Puts the reply's redraw in place for as long as the reply is typed.
struct ReplyRedraw {
    void (*outer)();
    const char* buf;
    const int* len;
    ReplyRedraw(const char* b, const int* n) : outer(redraw_hook), buf(reply_buf), len(reply_len)
    {
        reply_buf = b;
        reply_len = n;
        redraw_hook = replyredraw;
    }
    ~ReplyRedraw()
    {
        redraw_hook = outer;
        reply_buf = buf;
        reply_len = len;
    }
};

static const int no_reply = 0;

PromptRedraw::PromptRedraw(const char* prompt)
    : outer_prompt(reply_prompt), outer_hook(redraw_hook), outer_buf(reply_buf), outer_len(reply_len)
{
    reply_prompt = prompt;
    reply_buf = "";
    reply_len = &no_reply;
    redraw_hook = replyredraw;
}

PromptRedraw::~PromptRedraw()
{
    redraw_hook = outer_hook;
    reply_prompt = outer_prompt;
    reply_buf = outer_buf;
    reply_len = outer_len;
}

int getstring(char* buf, int nbuf, int eolchar, bool lineends)
{
    int cpos = 0;
    int quotef = FALSE;
    if (nbuf <= 0)
        return FALSE;
    buf[0] = 0;
    ReplyRedraw redraw(buf, &cpos);

    for (;;) {
        int c = get_key();

        if (c == KEY_PASTE) {
            // A paste goes into the reply up to its first line break; the
            // rest is dropped and the reply is not ended. A reply that may
            // hold line ends takes them all, each (CR LF too) as the ^M a
            // quoted ^M puts there. What does not fit is refused with a
            // beep: the reply keeps what fits. A NUL would end the reply.
            int from = cpos;
            bool full = false;
            for (std::size_t i = 0; i < paste_text.size(); ++i) {
                char ch = paste_text[i];
                if (ch == '\r' || ch == '\n') {
                    if (!lineends)
                        break;
                    if (ch == '\r' && i + 1 < paste_text.size() && paste_text[i + 1] == '\n')
                        ++i;
                    ch = '\r';
                }
                if (ch == 0)
                    continue;
                if (cpos >= nbuf - 1) {
                    term.beep();
                    full = true;
                    break;
                }
                buf[cpos++] = ch;
            }
            // A reply cut short by its size keeps no part of a character.
            if (full && utf8 && cpos > from && (unsigned char)buf[cpos - 1] >= 0x80) {
                int last = cpos - 1, len;
                while (last > from && ((unsigned char)buf[last] & 0xc0) == 0x80 && cpos - last < 4)
                    --last;
                if (u8_decode(buf + last, cpos - last, &len) < 0 || len != cpos - last)
                    cpos = last;
            }
            echo_reply_text(buf, from, cpos);
            buf[cpos] = 0;
            quotef = FALSE;
            term.flush();
            continue;
        }
        if (c & ~0xffff)
            continue; // a sequence no key is bound to

        if (!quotef) {
            if (c == eolchar) {
                buf[cpos] = 0;
                mlerase();
                return cpos > 0 ? TRUE : FALSE;
            }
            if (c == abortc) {
                buf[cpos] = 0;
                ctrlg(FALSE, 0);
                term.flush();
                return ABORT;
            }
            if (c & (KEY_MOUSE | KEY_SPEC))
                continue;
            int ch = ectoc(c);
            if (ch == 8 || ch == 127) {
                if (cpos > 0)
                    rubchar(buf, &cpos);
                buf[cpos] = 0;
                term.flush();
                continue;
            }
            if (ch == 11) {
                buf[0] = 0;
                mlerase();
                return TRUE;
            }
            if (ch == 21) {
                while (cpos > 0)
                    rubchar(buf, &cpos);
                buf[0] = 0;
                term.flush();
                continue;
            }
            if (c == quotec) {
                quotef = TRUE;
                continue;
            }
        } else if (c == eolchar) {
            c = ctoec('\r'); // a quoted end key is a line break
        }
        quotef = FALSE;

        if (c & (KEY_MOUSE | KEY_SPEC)) {
            char name[16];
            cmdstr(c, name);
            for (const char* s = name; *s; ++s) {
                if (cpos >= nbuf - 1) {
                    term.beep();
                    break;
                }
                buf[cpos++] = *s;
                echoreply((unsigned char)*s);
            }
        } else if (char seq[5]; utf8 && keybytes(c, seq) > 1) {
            int n = (int)std::strlen(seq);
            if (cpos + n < nbuf) {
                std::memcpy(buf + cpos, seq, (std::size_t)n);
                cpos += n;
                echo_u8(seq, n);
            } else {
                term.beep(); // a full reply takes no more
            }
        } else if (cpos < nbuf - 1) {
            int ch = ectoc(c) & 0xff;
            buf[cpos++] = (char)ch;
            if (utf8 && ch >= 0x80)
                echo_u8(buf + cpos - 1, 1);
            else
                echoreply(ch);
        } else {
            term.beep();
        }
        buf[cpos] = 0;
        term.flush();
    }
}

int kbdreply(const char* prompt, char* buf, int nbuf, int eolchar)
{
    if (discmd)
        mlwrite("%s", prompt);
    else
        movecursor(term.rows, 0);
    const char* outer = reply_prompt;
    reply_prompt = prompt;
    int s = getstring(buf, nbuf, eolchar);
    reply_prompt = outer;
    return s;
}

int mlprompt_reply(const char* prompt, const char* dflt, int eolchar, char* buf, int nbuf, bool lineends)
{
    const char* outer[] = {reply_prompt, shown_prompt, shown_dflt};
    int outer_eol = shown_eol;
    reply_prompt = nullptr;
    shown_prompt = prompt;
    shown_dflt = dflt;
    shown_eol = eolchar;
    mlprompt(prompt, dflt, eolchar);
    int s = getstring(buf, nbuf, eolchar, lineends);
    reply_prompt = outer[0];
    shown_prompt = outer[1];
    shown_dflt = outer[2];
    shown_eol = outer_eol;
    return s;
}

int mlreply(const char* prompt, char* buf, int nbuf)
{
    // While a command line runs, its next argument is the reply.
    return upcall.next_arg(prompt, buf, nbuf, ctoec('\r'));
}

int mlyesno(const char* prompt)
{
    std::string question = std::string(prompt) + " [y/n]? ";
    mlwrite("%s", question.c_str());
    PromptRedraw again(question.c_str());
    int c = getcmd();
    if (c == abortc)
        return ABORT;
    return c == 'y' || c == 'Y' ? TRUE : FALSE;
}

int echochar(int c)
{
    c &= 0xff;
    int width = replywidth(c);
    if (c == '\r') {
        for (const char* s = "<NL>"; *s; ++s)
            msgchar(*s);
    } else {
        char form[5];
        mlform(c, form);
        for (const char* s = form; *s; ++s)
            msgchar((unsigned char)*s);
    }
    term.flush();
    return width;
}

int echostring(const char* text, int col, int limit) { return echostring(std::string_view(text), col, limit); }

int echostring(std::string_view text, int col, int limit)
{
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        movecursor(term.rows, col);
        if (utf8 && (unsigned char)c >= 0x80) {
            int next = u8_next(text.data() + k, (int)(text.size() - k), 0);
            col += echo_u8(text.data() + k, next);
            k += (std::size_t)next - 1;
        } else {
            col += echochar((unsigned char)c);
        }
        if (col >= limit) {
            movecursor(term.rows, col);
            msgchar('$');
            ++col;
            break;
        }
    }
    movecursor(term.rows, col);
    return col;
}

int mlprompt(const char* prompt, const char* dflt, int eolchar)
{
    if (!discmd)
        return 0;
    mlwrite("%s", prompt);
    int col = (int)std::strlen(prompt);
    movecursor(term.rows, col);
    if (dflt && *dflt) {
        msgchar('[');
        col = echostring(dflt, col + 1, 64);
        msgchar(']');
        ++col;
    }
    char name[16];
    if (eolchar == ctoec('\r'))
        std::strcpy(name, "NL");
    else if (eolchar == ctoec(27))
        std::strcpy(name, "META");
    else
        cmdstr(eolchar, name);
    const std::string_view tail[] = {"<", name, ">: "};
    for (auto part : tail)
        for (char ch : part) {
            msgchar((unsigned char)ch);
            ++col;
        }
    movecursor(term.rows, col);
    term.flush();
    return col;
}

int ctrlg(int, int)
{
    term.beep();
    kbdmode = KBD_STOP;
    mlwrite("[Aborted]");
    return ABORT;
}
