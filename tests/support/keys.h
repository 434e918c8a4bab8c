// Keys as the user types them, in the editor's key notation, for tests:
// "^X( ^T hi ^M ^X) ^XE" is ^X (, ^T, h, i, Return, ^X ), ^X E.
//
// Words are separated by single blanks. A word that is one key in key
// notation (^F, M-F, M-^V, ^X^S, ^XE, FNN, ^[ ...) is that key; `space`
// at the end of a word is a blank (space, M-space, ^Xspace); any other
// word is typed as it is, one key per character. A word that starts
// like a key (^, M-, A-, S-, MS, FN) but is not one fails the test. A
// letter after a prefix is sent as written: "M-f" is ESC f.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The codes a terminal sends for the keys: prefixes become ESC or ^X,
// control keys their control byte, function and mouse keys their full
// code (above 255).
std::vector<int> key_codes(std::string_view notation);

// The same as bytes, for ed_keys and memterm_keys; a key that is no byte
// sequence (a function key) fails the test.
std::string keys(std::string_view notation);

// Queues the keys on the in-memory terminal without running the editor.
void queue_keys(std::string_view notation);
