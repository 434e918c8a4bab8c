#include "display/keyseq.h"

#include <cstring>

#include "display/tcap.h"
#include "text/chartab.h"
#include "text/records.h"
#include "text/upcall.h"

int reptc, abortc, quotec, sterm, isterm;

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

void cook()
{
    int c = grabwait();
    if (c < 0)
        return; // input has gone; the reader returns the abort key
    qin(c);
    if (!starts[c]) {
        if (c == 0) {
            // NUL travels escaped: flags KEY_CTRL >> 8, then a blank.
            qin(KEY_CTRL >> 8);
            qin(' ');
        }
        return;
    }
    KeySeqNode* np = used > 0 ? &pool[0] : nullptr;
    while (np != nullptr) {
        while (np != nullptr && np->ch != c)
            np = np->sibling;
        if (np == nullptr)
            return; // continues no sequence: the bytes stay as they are
        if (np->child == nullptr) {
            qrep(np->code);
            return;
        }
        c = grabnowait();
        if (c < 0)
            return; // a pause ends the sequence
        qin(c);
        np = np->child;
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
