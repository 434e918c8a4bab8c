// scratch probes
#include "harness.h"
#include "text/records.h"
#include "text/buffer.h"
#include <iostream>
#include <string>

namespace {

struct Probe { const char* text; const char* keys; };

TEST(QaProbe, Run)
{
    const Probe probes[] = {
        {"|a\nb\nc", "\x1b \x0e\x18<\x18\x02"},
        {"|a\nb\nc", "\x18\x02"},
        {"|abc", "xy\x18u"},
        {"|a b c", "\x1b" "f\x1b" "f\x1b@"},
        {"|a\nb", "\x18" "2\x18" "2\x18" "2\x18o\x18" "0\x18" "1"},
        {"|aXbXc", "\x13X\x1b\x13\x1b\x13\x1b"},
        {"|aXbXc", "\x13X\x1b\x1b" "d\x1b" "b"},
        {"|foo bar foo", "\x1b" "f\x1b\x1b" "foo\x1b"},
    };
    for (const Probe& p : probes) {
        ed_start();
        ed_load(p.text);
        ed_keys(p.keys);
        std::cout << "---- " << p.text << "\n" << ed_show() << "\nmsg: " << ed_message() << "\n"; for (int r = 0; r < 24; r++) if (!ed_row(r).empty()) std::cout << r << ":" << ed_row(r) << "\n";
        ed_stop();
    }
}

} // namespace
