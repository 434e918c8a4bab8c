// Test fixture helpers: start the real editor on the in-memory terminal,
// feed it keys through the real edit loop and look at the result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Start-up as the program does it, up to the edit loop: terminal (in memory,
// rows counts the message line), kill ring, hooks, buffer "main", system
// buffers, first screen, character tables. No startup file, no arguments.
void ed_start(int rows = 24, int cols = 80);

// Release everything so the next ed_start begins from scratch.
void ed_stop();

// Queue raw bytes and run the edit loop until they are all consumed (or
// until an exit has been confirmed: then the remaining keys stay queued).
void ed_keys(const std::string& raw);

// Queue one code (codes above 255 are function keys etc.) and run the loop.
void ed_code(int code);

// The point at the end of the buffer (after the last line) of a buffer
// that has lines; an empty buffer shows just "|".
extern const std::string EOB; // "\n|<EOB>"

// Replace the current buffer's text; "|" marks the point (none: the start;
// a trailing EOB: the end of the buffer; "" or "|": no lines at all). No
// undo records; the buffer is left unchanged.
void ed_load(const std::string& text);

// The current buffer's text with "|" at the point, lines joined with "\n"
// (EOB appended when the point is at the end of the buffer).
std::string ed_show();

// Line n of a buffer (the current one when bp is null), counting from 1;
// 0, and one past the last line, are its header.
struct Buffer;
struct Line;
Line* ed_line(int n, Buffer* bp = nullptr);

// The text of the buffer of that name, each line followed by "\n";
// "<none>" when there is no such buffer.
std::string ed_buffer_text(const char* name);

// The message line, trailing blanks trimmed.
std::string ed_message();

// The message line as it was when the editor first asked for a key that
// was not queued, after the keys last queued: what a user who stopped
// typing would see (an open prompt).
std::string ed_prompt();

// Rows of the terminal, trailing blanks trimmed.
std::string ed_row(int row);

// The top rows of the terminal (all when rows is 0) written as an
// EXPECT_SCREEN expectation, ready to paste into a test once checked by
// eye. A failed screen comparison prints it too.
std::string ed_snapshot(int rows = 0);

// Compares the terminal rows from the top with the expected rows (trailing
// blanks ignored); rows below the last expected one are not compared.
::testing::AssertionResult screen_matches(const std::vector<std::string>& expected);

#define EXPECT_SCREEN(...) EXPECT_TRUE(screen_matches(std::vector<std::string> __VA_ARGS__))

// A fixture that starts a 24x80 editor for each test and stops it after.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { ed_start(); }
    void TearDown() override { ed_stop(); }
};
