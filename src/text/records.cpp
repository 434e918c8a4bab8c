/*
 * Defines the shared globals; the list anchors start null as static storage, and records_init sets
 * only the modes and display values.
 */
#include "text/records.h"

const char* const modename[NUMMODES] = {"WRAP",  "CMODE", "SPELL", "EXACT", "VIEW",  "OVER",
                                        "MAGIC", "CRYPT", "ASAVE", "REP",   "ABBREV"};
// Index 4, V, pairs with VIEW and bit 0x010.
const char modecode[] = "WCSEVOMYARB";

Buffer* bheadp;
Buffer* curbp;
Window* curwp;
Window* wheadp;
Screen* first_screen;
Buffer* blistp;
Buffer* slistp;
Buffer* ulistp;
const char mainbuf[] = "main";
unsigned gmode;
int access_time;
int gfcolor, gbcolor;
int tabsize;
int disphigh;

void records_init()
{
    gmode = 0;
    access_time = 0;
    gfcolor = 7;
    gbcolor = 0;
    tabsize = 8;
    disphigh = FALSE;
}
