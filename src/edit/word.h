// Words and paragraphs.
#pragma once

extern int fillcol; // fill column; 0 means none
