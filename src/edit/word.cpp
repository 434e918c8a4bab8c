#include "edit/word.h"

int fillcol = 72;
