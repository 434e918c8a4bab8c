#include "display/keyseq.h"

#include <cstring>

#include "display/tcap.h"
#include "text/chartab.h"
#include "text/records.h"
#include "text/upcall.h"

int reptc, abortc, quotec, sterm, isterm;
std::string paste_text;
std::string unknown_seq;
int csikeys;

static KeySeqNode pool[NKEYSEQ];
static int used;
static bool starts[256]; // bytes with which some sequence begins

int keyseq_used()
{
    return used;
}

void keyseq_clear()
{
    std::memset(pool, 0, sizeof pool);
    std::memset(starts, 0, sizeof starts);
    used = 0;
}

int addkey(const char* seq, int code)
{
    if (seq == nullptr || seq[0] == '\0' || seq[1] == '\0')
        return FALSE;
    const unsigned char* s = (const unsigned char*)seq;
    KeySeqNode* last = nullptr; // the new branch becomes its sibling
    bool matched = false;
    if (used > 0) {
        KeySeqNode* np = &pool[0];
        while (*s != '\0') {
            if (np->ch == *s) {
                matched = true;
                ++s;
                if (np->child == nullptr) {
                    if (*s == '\0')
                        break;
                    // A shorter sequence ends here; following the missing
                    // child would lose it, so refuse the longer one.
                    return FALSE;
                }
                np = np->child;
                continue;
            }
            if (np->sibling == nullptr) {
                last = np;
                break;
            }
            np = np->sibling;
        }
        if (*s == '\0')
            return TRUE; // already there, or a prefix of one that is
    }
    int need = (int)std::strlen((const char*)s);
    if (need > NKEYSEQ - used) {
        upcall.message("No more room for key entries.");
        return FALSE;
    }
    if (!matched)
        starts[s[0]] = true;
    KeySeqNode* prev = nullptr;
    for (; *s != '\0'; ++s) {
        KeySeqNode* n = &pool[used++];
        n->sibling = n->child = nullptr;
        n->ch = *s;
        n->code = code;
        if (prev == nullptr) {
            if (last != nullptr)
                last->sibling = n;
        } else {
            prev->child = n;
        }
        prev = n;
    }
    return TRUE;
}

// The xterm modifier parameter: 1 + shift 1, alt 2, control 4, meta 8.
static int modflags(int m)
{
    int bits = m > 1 ? m - 1 : 0;
    int f = 0;
    if (bits & 1)
        f |= KEY_SHIFT;
    if (bits & (2 | 8))
        f |= KEY_ALT;
    if (bits & 4)
        f |= KEY_CTRL;
    return f;
}

// The key of "CSI n ~": editing keys and function keys 1-10.
static int tildekey(int n)
{
    static constexpr struct {
        int n;
        int ch;
    } keys[] = {
        {1, '<'},  {2, 'C'},  {3, 'D'},  {4, '>'},  {5, 'Z'},  {6, 'V'},  {7, '<'},  {8, '>'},
        {11, '1'}, {12, '2'}, {13, '3'}, {14, '4'}, {15, '5'}, {17, '6'}, {18, '7'}, {19, '8'},
        {20, '9'}, {21, '0'},
    };
    for (auto& k : keys)
        if (k.n == n)
            return k.ch;
    return 0;
}

// The key of "CSI 1 ; m X": cursor keys, home and end, F1-F4.
static int finalkey(int fin)
{
    static constexpr char from[] = "ABCDHFPQRS";
    static constexpr char to[] = "PNFB<>1234";
    for (int i = 0; from[i]; ++i)
        if (from[i] == fin)
            return to[i];
    return 0;
}

// An SGR mouse report "CSI < b ; x ; y M" (m: release) as the escaped form
// of a mouse key: 0, flags, column, row, key letter.
static void mousekey(int b, int x, int y, bool release)
{
    int flags = KEY_MOUSE;
    if (b & 4)
        flags |= KEY_SHIFT;
    if (b & 8)
        flags |= KEY_META;
    if (b & 16)
        flags |= KEY_CTRL;
    int ch;
    if (b & 64)
        ch = (b & 1) ? 'n' : 'p'; // wheel towards the user: next lines
    else if (b & 32)
        ch = 'm';
    else if ((b & 3) == 3)
        ch = 'b'; // a release that does not say which button
    else
        ch = "ace"[b & 3] + (release ? 1 : 0);
    qrep(0);
    qin(flags >> 8);
    qin(x - 1);
    qin(y - 1);
    // A control flag travels in the flags; the letter stays a letter.
    qin(ch);
}

// Decodes a complete control sequence ESC [ params final that no entry
// named; everything it does not know is swallowed as KEY_UNKNOWN.
static void csikey(const unsigned char* seq, int len)
{
    // Kept for whoever names the key: describe-key shows its bytes.
    unknown_seq.assign((const char*)seq, (std::size_t)len);
    int fin = seq[len - 1];
    const unsigned char* p = seq + 2;
    const unsigned char* end = seq + len - 1;
    bool lt = p < end && *p == '<';
    if (lt)
        ++p;
    int par[4] = {0, 0, 0, 0};
    int npar = 0;
    bool digits = false;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            if (npar < 4 && par[npar] < 100000)
                par[npar] = par[npar] * 10 + (*p - '0');
            digits = true;
        } else if (*p == ';') {
            ++npar;
            digits = false;
        } else {
            qrep(KEY_UNKNOWN);
            return;
        }
    }
    if (digits || npar > 0)
        ++npar;
    if (lt) {
        if ((fin == 'M' || fin == 'm') && npar == 3 && par[1] > 0 && par[2] > 0)
            mousekey(par[0], par[1], par[2], fin == 'm');
        else
            qrep(KEY_UNKNOWN);
        return;
    }
    if (fin == '~' && npar >= 1 && par[0] == 200) {
        grabpaste(&paste_text);
        qrep(KEY_PASTE);
        return;
    }
    int ch = 0;
    int m = npar >= 2 ? par[1] : 1;
    if (fin == '~' && npar >= 1 && npar <= 2)
        ch = tildekey(par[0]);
    else if (npar <= 2 && (npar < 2 || par[0] == 1))
        ch = finalkey(fin);
    qrep(ch ? KEY_SPEC | modflags(m) | ch : KEY_UNKNOWN);
}

void cook()
{
    int c = grabwait();
    if (c < 0)
        return; // input has gone, or the size changed: nothing queued
    qin(c);
    if (!starts[c]) {
        if (c == 0) {
            // NUL travels escaped: flags KEY_CTRL >> 8, then a blank.
            qin(KEY_CTRL >> 8);
            qin(' ');
        }
        return;
    }
    // The bytes read so far, for a control sequence no entry names.
    unsigned char seq[64];
    int len = 0;
    seq[len++] = (unsigned char)c;
    KeySeqNode* np = used > 0 ? &pool[0] : nullptr;
    while (np != nullptr) {
        while (np != nullptr && np->ch != c)
            np = np->sibling;
        if (np == nullptr)
            break; // continues no sequence
        if (np->child == nullptr) {
            qrep(np->code);
            return;
        }
        c = grabnowait();
        if (c < 0)
            return; // a pause ends the sequence: the bytes stay as they are
        qin(c);
        seq[len++] = (unsigned char)c;
        np = np->child;
    }
    if (!csikeys || len < 2 || seq[0] != 27 || seq[1] != '[')
        return; // the bytes stay as they are
    // Read on to the final byte; parameters and intermediates lie between.
    for (;;) {
        int last = seq[len - 1];
        if (len > 2 && last >= 0x40 && last <= 0x7e)
            break;
        if (len > 2 && (last < 0x20 || last > 0x7e))
            return; // no control sequence after all
        if (len >= (int)sizeof seq)
            return;
        c = grabnowait();
        if (c < 0)
            return;
        qin(c);
        seq[len++] = (unsigned char)c;
    }
    csikey(seq, len);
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

std::string key_notation(int code)
{
    std::string out;
    if (code != KEY_UNKNOWN) {
        char name[16];
        cmdstr(code, name);
        return out.assign(name);
    }
    for (unsigned char b : unknown_seq) {
        if (b < 32 || b == 127) {
            out += '^';
            b ^= 0x40;
        }
        out += (char)b;
    }
    return out;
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
