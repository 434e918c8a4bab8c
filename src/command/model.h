// The invariants of the data model: every buffer's line ring, the points,
// marks and top lines of windows inside their buffers, window rows within
// their screens, window counts, and undo records that fit their buffers.
#pragma once

#include <string>

// "" when all hold, else the first one broken, described. Buffers longer
// than MODEL_FULL_LINES lines are checked around their windows only (the
// lines on show, the point and the marks), so the cost of a check is
// bounded whatever the size of the text.
std::string model_check();
constexpr long MODEL_FULL_LINES = 2000;
constexpr long MODEL_FULL_UNDOS = 2000; // undo records walked per buffer

// Run after every command by the edit loop in debug and sanitizer builds:
// stops the program when an invariant is broken. Nothing in release builds.
void model_assert();
