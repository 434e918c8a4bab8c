/*
 * Turns a written key notation into the codes a terminal would deliver. key_codes splits it at
 * spaces and sends each word through stock() when it has the shape of a key, or else takes it as
 * plain text. keys() packs the codes into bytes, while queue_keys puts them straight in the
 * terminal's queue without running the edit loop.
 */
#include "keys.h"

#include <gtest/gtest.h>

#include "display/keyseq.h"
#include "display/memterm.h"
#include "text/records.h"

// The length of the key the word starts with, following the grammar that
// stock() reads: an optional ^X prefix, the marks A- S- MS M- FN, then ^c
// or one character.
static std::size_t key_length(std::string_view w)
{
    std::size_t i = 0;
    // A bare "^X" is left to the last test, as a control key of length 2; "^X^C" skips the prefix
    // and gives 4.
    if (w.size() > 2 && w[0] == '^' && w[1] == 'X')
        i = 2;
    for (std::string_view mark : {"A-", "S-", "MS", "M-", "FN"})
        if (w.substr(i, 2) == mark)
            i += 2;
    if (i < w.size() && w[i] == '^' && i + 1 < w.size())
        return i + 2;
    return i + 1;
}

static bool looks_like_key(std::string_view w)
{
    if (w.size() < 2)
        return false;
    if (w[0] == '^')
        return true;
    for (std::string_view mark : {"A-", "S-", "MS", "M-", "FN"})
        if (w.substr(0, 2) == mark)
            return true;
    return false;
}

static void add_code(std::vector<int>& out, int code)
{
    if (code & (KEY_SPEC | KEY_MOUSE | KEY_ALT | KEY_SHIFT)) {
        out.push_back(code);
        return;
    }
    // Prefixes become separate bytes, ^X before ESC. With KEY_CTLX, KEY_CTRL and 'C' the result is
    // 0x18 0x03, since 'C' (0x43) ^ 0x40 is 3.
    if (code & KEY_CTLX)
        out.push_back(0x18);
    if (code & KEY_META)
        out.push_back(0x1b);
    int c = code & 0xff;
    if (code & KEY_CTRL)
        c = c == ' ' ? 0 : (c ^ 0x40);
    out.push_back(c);
}

std::vector<int> key_codes(std::string_view notation)
{
    std::vector<int> out;
    std::size_t at = 0;
    while (at < notation.size()) {
        std::size_t end = notation.find(' ', at);
        if (end == std::string_view::npos)
            end = notation.size();
        std::string w(notation.substr(at, end - at));
        at = end + 1;
        if (w.empty())
            continue;
        if (w.size() >= 5 && w.compare(w.size() - 5, 5, "space") == 0)
            w = w.substr(0, w.size() - 5) + ' ';
        // The key must fill the whole word. Anything else is typed as text without the separating
        // spaces, so "ab cd" sends abcd.
        if (w.size() > 1 && key_length(w) == w.size()) {
            int code = stock(w.c_str());
            // After a prefix the letter is sent as written: "M-f" is ESC f.
            if ((code & (KEY_META | KEY_CTLX)) && !(code & (KEY_CTRL | KEY_SPEC | KEY_MOUSE | KEY_ALT | KEY_SHIFT)))
                code = (code & ~0xff) | (unsigned char)w.back();
            add_code(out, code);
        }
        else if (looks_like_key(w))
            ADD_FAILURE() << "not a key: \"" << w << "\" in \"" << notation << "\"";
        else
            for (unsigned char c : w)
                out.push_back(c);
    }
    return out;
}

std::string keys(std::string_view notation)
{
    std::string raw;
    for (int code : key_codes(notation)) {
        // Codes above 0xff do not fit in a byte; queue_keys takes them whole.
        if (code > 0xff)
            ADD_FAILURE() << "a key that is not bytes in \"" << notation << "\"";
        raw += (char)code;
    }
    return raw;
}

void queue_keys(std::string_view notation)
{
    for (int code : key_codes(notation))
        memterm_code(code);
}
