#include "text/column.h"

#include "text/records.h"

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

int findcol(Line* lp, int off)
{
    int col = 0;
    for (int i = 0; i < off; ++i)
        col = nextcol(col, lgetc(lp, i));
    return col;
}

int getccol(int bflg)
{
    Line* lp = curwp->point_line;
    int col = 0;
    for (int i = 0; i < curwp->point_off; ++i) {
        int c = lgetc(lp, i);
        if (bflg && c != ' ' && c != '\t')
            break;
        col = nextcol(col, c);
    }
    return col;
}

int setccol(int pos)
{
    Line* lp = curwp->point_line;
    int col = 0, i = 0;
    while (i < lp->used && col < pos)
        col = nextcol(col, lgetc(lp, i++));
    curwp->point_off = i;
    return col >= pos ? TRUE : FALSE;
}
