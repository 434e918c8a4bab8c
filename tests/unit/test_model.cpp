// The library's model check: each broken invariant is named, a long buffer
// is checked around its windows only, and checking builds stop the edit
// loop at the first command that leaves the model broken.
#include "harness.h"

#include <functional>
#include <string>

#include "command/model.h"
#include "text/alloc.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

using ModelTest = EditorTest;

TEST_F(ModelTest, EachBrokenInvariantIsNamed)
{
    struct Case {
        const char* broken;
        std::function<void()> breakit, mend;
    };
    Line* stray = nullptr;
    int kind = 0;
    const Case cases[] = {
        {"next/prev links disagree", [] { ed_line(2)->prev = ed_line(3); }, [] { ed_line(2)->prev = ed_line(1); }},
        {"line used outside 0..size", [] { ed_line(1)->used = ed_line(1)->size + 1; }, [] { ed_line(1)->used = 4; }},
        {"point outside its buffer", [&] { stray = lalloc(4); curwp->point_line = stray; },
         [&] { curwp->point_line = ed_line(1); rfree(stray); }},
        {"point outside its buffer", [] { curwp->point_off = 5; }, [] { curwp->point_off = 0; }},
        {"mark 0 outside its buffer", [] { curwp->mark_line[0] = ed_line(2); curwp->mark_off[0] = -1; },
         [] { curwp->mark_line[0] = nullptr; curwp->mark_off[0] = 0; }},
        {"window_count 2 but shown in 1", [] { ++curbp->window_count; }, [] { --curbp->window_count; }},
        {"curbp is not curwp's buffer", [] { curbp = blistp; }, [] { curbp = curwp->buffer; }},
        {"window rows overlap or vanish", [] { curwp->rows = 0; }, [] { curwp->rows = 22; }},
        {"windows run past the screen", [] { curwp->rows = 40; }, [] { curwp->rows = 22; }},
        {"records", [] { curbp->undo_count += 4; }, [] { curbp->undo_count -= 4; }},
        {"undo record of no known kind", [&] { kind = curbp->undo_head->kind; curbp->undo_head->kind = 99; },
         [&] { curbp->undo_head->kind = kind; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broken);
        ed_load("|abc\ndef\nghi");
        ed_keys("x"); // "xabc": an undo record to check
        ASSERT_NE(curbp->undo_head, nullptr);
        ASSERT_EQ(model_check(), "");
        c.breakit();
        EXPECT_NE(model_check().find(c.broken), std::string::npos) << model_check();
        c.mend();
        EXPECT_EQ(model_check(), "");
    }
}

// A line whose next skips back into the ring: the walk meets a line whose
// prev is not where it came from.
TEST_F(ModelTest, RingThatMissesItsHeader)
{
    ed_load("|a\nb\nc\nd\ne");
    Line* last = curbp->header->prev;
    last->next = ed_line(3);
    EXPECT_NE(model_check().find("next/prev links disagree"), std::string::npos) << model_check();
    last->next = curbp->header;
    EXPECT_EQ(model_check(), "");
}

// Past MODEL_FULL_LINES only what the windows show is proved: a stray
// point line that is linked in a ring of its own passes, a line on show
// with a broken link does not.
TEST_F(ModelTest, LongBufferIsCheckedAroundItsWindows)
{
    std::string text;
    for (long i = 0; i < MODEL_FULL_LINES * 2; ++i)
        text += "line\n";
    ed_load("|" + text);
    EXPECT_EQ(model_check(), "");
    Line* shown = ed_line(5);
    Line* was = shown->next->prev;
    shown->next->prev = ed_line(9);
    EXPECT_NE(model_check().find("next/prev links disagree"), std::string::npos) << model_check();
    shown->next->prev = was;

    Line* far = ed_line((int)MODEL_FULL_LINES + 500); // beyond the walk
    Line* farwas = far->next->prev;
    far->next->prev = ed_line(2);
    EXPECT_EQ(model_check(), "") << "the walk stops before it";
    far->next->prev = farwas;
}

#ifdef QUELT_CHECKS
// Debug and sanitizer builds check after every command and stop there.
TEST_F(ModelTest, CommandLeavingTheModelBrokenStopsTheProgram)
{
    ed_load("|abc");
    ++curbp->window_count;
    EXPECT_DEATH(ed_keys("x"), "impossible state: buffer main: window_count 2 but shown in 1");
    --curbp->window_count;
}
#endif

} // namespace
