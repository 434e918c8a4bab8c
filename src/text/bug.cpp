/*
 * Prints the place and reason to stderr, then aborts the process.
 */
#include "text/bug.h"

#include <cstdio>
#include <cstdlib>

void bug_stop(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: impossible state: %s\n", file, line, what);
    std::abort();
}
