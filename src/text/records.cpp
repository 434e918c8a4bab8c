#include "text/records.h"

const char* const modename[NUMMODES] = {"WRAP",  "CMODE", "SPELL", "EXACT", "VIEW",  "OVER",
                                        "MAGIC", "CRYPT", "ASAVE", "REP",   "ABBREV"};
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
int gfcolor = 7;
int gbcolor = 0;
int tabsize = 8;
int disphigh = FALSE;
