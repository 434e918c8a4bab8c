// Replace and query replace: the compiled replacement with its references
// to the match and its groups, and the replace loop.
#pragma once

#include <string_view>

#include "search/regex.h"

extern PatternElement rmcpat[NPAT]; // compiled replacement (MAGIC mode); empty when plain
extern int rmagical;                // the replacement holds "&" or a backslash

int sreplace(int f, int n); // replace-string
int qreplace(int f, int n); // query-replace-string

int rmcstr();    // compile rpat; FALSE when out of memory
void rmcclear(); // free the compiled replacement and the saved match copy
// Deletes dlength characters and puts in instr (a 13 a line break unless
// `breaks` marks them) or, with use_rmc in MAGIC mode, the compiled replacement.
int delins(int dlength, std::string_view instr, int use_rmc, const char* breaks = nullptr);
void mlrquery();
// For tests: false makes replace-string take the matches one at a time,
// as query-replace-string does, to compare the two.
extern bool replace_by_lines;
