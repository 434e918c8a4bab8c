// Impossible states. Debug and sanitizer builds (QUELT_CHECKS defined)
// stop on the spot, naming the place; release builds go on to show the
// caller's message and fail the command, so a user loses nothing.
#pragma once

[[noreturn]] void bug_stop(const char* what, const char* file, int line);

#ifdef QUELT_CHECKS
#define BUG_STOP(what) bug_stop(what, __FILE__, __LINE__)
#else
#define BUG_STOP(what) ((void)0)
#endif
