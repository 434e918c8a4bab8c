#include "text/column.h"

#include "text/records.h"
#include "text/utf8.h"

int nextcol(int col, int c)
{
    c &= 0xff;
    if (c == '\t' && tabsize > 0)
        return col + tabsize - col % tabsize;
    if (c < 32 || c == 127)
        return col + 2; // shown as ^X (a tab too when there are no stops)
    if (c >= 128 && (disphigh || c < 160)) // C1 bytes are never shown raw
        return col + (c >= 160 && c != 255 ? 3 : 4); // ^! and the byte less 128
    return col + 1;
}

// The column after the character at *i (a byte in 8-bit mode), drawn at
// col; *i moves past it. In UTF-8 mode a character is a sequence with its
// marks, a bad byte shows as a 4-column escape.
int charstep(const Line* lp, int* i, int col)
{
    int c = lgetc(lp, *i);
    if (!utf8 || c == '\t' || (c < 0x80 && (*i + 1 >= lp->used || lgetc(lp, *i + 1) < 0x80))) {
        ++*i;
        return nextcol(col, c);
    }
    return col + u8_charwidth(lp->text, lp->used, *i, i);
}

int findcol(Line* lp, int off)
{
    int col = 0;
    for (int i = 0; i < off;)
        col = charstep(lp, &i, col);
    return col;
}

int getccol(int bflg)
{
    Line* lp = curwp->point_line;
    int col = 0;
    for (int i = 0; i < curwp->point_off;) {
        int c = lgetc(lp, i);
        if (bflg && c != ' ' && c != '\t')
            break;
        col = charstep(lp, &i, col);
    }
    return col;
}

int setccol(int pos)
{
    Line* lp = curwp->point_line;
    int col = 0, i = 0;
    while (i < lp->used && col < pos)
        col = charstep(lp, &i, col);
    curwp->point_off = i;
    return col >= pos ? TRUE : FALSE;
}
