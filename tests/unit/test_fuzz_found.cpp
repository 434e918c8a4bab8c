// Faults found by driving the edit loop with random keys, each cut down to
// the shortest key sequence that shows it.
#include <gtest/gtest.h>

#include <string>

#include "display/input.h"
#include "harness.h"
#include "keys.h"
#include "text/records.h"

namespace {

using FuzzFound = EditorTest;

// A listing longer than the screen waits at "--- more ---"; the key that
// ends it is read again as the next command. Inside a keyboard macro that
// key must count once, both while recording and while replaying, and a
// replay must not leave it pending to run after the macro has ended.
TEST_F(FuzzFound, KeyEndingAListingCountsOnceInAKeyboardMacro)
{
    ed_start(6, 40);
    ed_keys("abcdefgh");               // enough undo records for two pages
    ed_keys(keys("^X( ^XU x ^X)"));       // record: list undos, end the listing with "x"
    EXPECT_EQ(ed_show(), "abcdefghx|");
    EXPECT_EQ(kbdend - kbdm, 5) << "the ending key was recorded twice";
    ed_keys(keys("^XE"));
    EXPECT_EQ(ed_show(), "abcdefghxx|");
    EXPECT_FALSE(cpending) << "a key of the macro is left pending";
}

// The buffer, screen and undo lists live as long as the editor: deleting
// one by name would leave its global pointing at freed memory.
TEST_F(FuzzFound, SystemBuffersCannotBeDeleted)
{
    Buffer* const* lists[] = {&blistp, &slistp, &ulistp};
    for (Buffer* const* list : lists) {
        Buffer* bp = *list;
        std::string name = bp->name;
        ed_keys("\x18K" + name + "\r");
        EXPECT_EQ(ed_message(), "%Can not delete a system buffer") << name;
        bool listed = false;
        for (Buffer* b = bheadp; b; b = b->next)
            listed |= b == bp;
        EXPECT_TRUE(listed) << name << " was unlinked";
    }
    ed_keys(keys("^X^B")); // the buffer list still builds
    bool has_main = false;
    for (Line* lp = blistp->header->next; lp != blistp->header; lp = lp->next)
        has_main |= std::string(lp->text, (size_t)lp->used).find("main") != std::string::npos;
    EXPECT_TRUE(has_main);
}

} // namespace
