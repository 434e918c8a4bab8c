// scratch probes
#include "harness.h"
#include "text/records.h"
#include "text/buffer.h"
#include <iostream>
#include "display/display.h"
#include <string>

namespace {

struct Probe { const char* text; const char* keys; };

// Nothing is asserted: each probe prints the resulting text, message and non-empty screen rows, to
// be read by eye.
TEST(QaProbe, Run)
{
    const Probe probes[] = {
        {"|foo bar", "\x1b\x18" "end-of-word\r"},
        {"|foo bar", "\x15" "2\x1b\x18" "end-of-word\r"},
        {"f|oo bar", "\x15-\x1b\x18" "end-of-word\r"},
        {"|foo\n  bar baz", "\x1b" "d"},
        {"|foo\n  bar baz", "\x15" "0\x1b" "d"},
        {"foo bar  |", "\x1b\x08"},
        {"|foo bar", "\x1b\x18" "pop-buffer\r"},
        {"foo|  bar", "\x1b" "d"},
        {"|a\tb", "\x18mWRAP\r\x1b\x18set $fillcol 5\r\x05 cccccccc"},
        {"|word", "\x18mWRAP\r\x1b\x18set $fillcol 3\r\x05 x"},
    };
    for (const Probe& p : probes) {
        // The editor is started and stopped around each probe because some turn on WRAP mode or
        // set $fillcol, which must not carry over. This is a plain TEST, so no fixture does it.
        ed_start();
        ed_load(p.text);
        ed_keys(p.keys);
        std::cout << "---- " << p.text << "\n" << ed_show() << "\nmsg: " << ed_message() << "\n"; for (int r = 0; r < 24; r++) if (!ed_row(r).empty()) std::cout << r << ":" << ed_row(r) << "\n";
        ed_stop();
    }
}

} // namespace
