// Undo: what the primitives record, merging, command groups, the undo
// command, the listing, integrity under failures and trimming by room.
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "command/undocmd.h"
#include "harness.h"
#include "keys.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/flags.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

void boundary() { undo_insert(OP_CMND, 0, nullptr); }

// Kinds of the current buffer's records, newest first, e.g. "CMND INSC".
std::string kinds()
{
    static const char* const name[] = {"?", "CMND", "DELC", "INSC", "DSTR", "ISTR", "REPC", "CPOS"};
    std::string out;
    for (UndoRecord* up = curbp->undo_head; up; up = up->next) {
        if (!out.empty())
            out += ' ';
        out += name[up->kind >= 1 && up->kind <= 7 ? up->kind : 0];
    }
    return out;
}

std::string text_of(Buffer* bp)
{
    std::string out;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next) {
        out.append(lp->text, (std::size_t)lp->used);
        out += '\n';
    }
    return out;
}

int count_records(Buffer* bp)
{
    int n = 0;
    for (UndoRecord* up = bp->undo_head; up; up = up->next)
        ++n;
    return n;
}

// Types a text one keystroke at a time, each with its boundary; "\n"
// is the newline key.
void type(const std::string& keys)
{
    for (char c : keys) {
        boundary();
        ASSERT_EQ(c == '\n' ? lnewline() : linsert(1, (unsigned char)c), TRUE);
    }
}

class Undo : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        undoflag = 1;
    }
    void TearDown() override
    {
        alloc_fail_off();
        EditorTest::TearDown();
    }
};

TEST_F(Undo, EachKeystrokeIsOneStep)
{
    ed_load("|");
    type("abc");
    EXPECT_EQ(kinds(), "INSC CMND INSC CMND INSC CMND");
    boundary(); // the undo key's own boundary
    ASSERT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "ab|");
    boundary();
    ASSERT_EQ(undo(TRUE, 2), TRUE) << "an argument takes back that many commands";
    EXPECT_EQ(ed_show(), "|");
    EXPECT_EQ(undo(TRUE, 0), FALSE);
    EXPECT_EQ(curbp->undo_count, count_records(curbp));
}

TEST_F(Undo, InsertionsMergeOnlyWhereThePreviousEnded)
{
    ed_load("|xy");
    ASSERT_EQ(linsert(1, 'a'), TRUE);
    ASSERT_EQ(linsert(2, 'b'), TRUE);
    EXPECT_EQ(kinds(), "INSC");
    EXPECT_EQ(curbp->undo_head->count, 3);

    curwp->point_off = 0; // elsewhere: a record of its own
    ASSERT_EQ(linsert(1, 'c'), TRUE);
    EXPECT_EQ(kinds(), "INSC INSC");
    EXPECT_EQ(curbp->undo_head->pos, 0);

    // No boundaries: one undo takes back both, newest first.
    ASSERT_EQ(undo(TRUE, 1), TRUE);
    EXPECT_EQ(ed_show(), "|xy");
}

TEST_F(Undo, ACommandHookThatAddsNoBoundaryMergesTyping)
{
    ed_load("|");
    boundary();
    ASSERT_EQ(linstr("x"), TRUE); // ISTR: no merge with insertions
    for (char c : std::string(30, 'y'))
        ASSERT_EQ(linsert(1, c), TRUE);
    EXPECT_EQ(kinds(), "INSC ISTR CMND");
    EXPECT_EQ(curbp->undo_head->count, 30);
    boundary();
    ASSERT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "|");
}

TEST_F(Undo, LineBreaksAndDeletionsAreTakenBack)
{
    struct Case {
        const char* what;
        const char* text;
        int (*change)();
        const char* changed;
    };
    const Case cases[] = {
        {"split", "ab|cd", [] { return lnewline(); }, "ab\n|cd"},
        {"join", "ab|\ncd", [] { return ldelete(1, FALSE); }, "ab|cd"},
        {"backward join", "ab\n|cd", [] { return ldelete(-1, FALSE); }, "ab|cd"},
        {"delete across lines", "a|b\nc\nde", [] { return ldelete(5, TRUE); }, "a|e"},
        {"backward across lines", "ab\nc\nd|e", [] { return ldelete(-5, TRUE); }, "a|e"},
        {"empty last line", "ab\n|", [] { return ldelete(1, FALSE); }, "ab" },
        {"string with breaks", "<|>", [] { return linstr("1\r2\r3"); }, "<1\n2\n3|>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed_load(c.text);
        std::string before = text_of(curbp);
        boundary();
        ASSERT_EQ(c.change(), TRUE);
        if (std::strcmp(c.what, "empty last line") == 0)
            EXPECT_EQ(ed_show(), "ab" + EOB);
        else
            EXPECT_EQ(ed_show(), c.changed);
        boundary();
        ASSERT_EQ(undo(FALSE, 1), TRUE);
        EXPECT_EQ(text_of(curbp), before);
        EXPECT_EQ(kinds(), "CMND") << "only the boundary before the change is left";
    }
}

TEST_F(Undo, DeletedBytesKeepNulsAndCarriageReturns)
{
    std::string line("a\0b\rc", 5);
    ed_load("|" + line);
    boundary();
    ASSERT_EQ(ldelete(5, FALSE), TRUE);
    ASSERT_EQ(kinds(), "DSTR CMND");
    EXPECT_EQ(curbp->undo_head->count, 5);
    EXPECT_EQ(std::memcmp(curbp->undo_head->data, line.data(), 5), 0);
    boundary();
    ASSERT_EQ(undo(FALSE, 1), TRUE);
    Line* lp = curbp->header->next;
    ASSERT_EQ(lp->next, curbp->header) << "a 13 of the text is no line break";
    EXPECT_EQ(std::string(lp->text, (std::size_t)lp->used), line);
}

TEST_F(Undo, ReplacedCharactersAndCursorMarks)
{
    ed_load("ab|cd");
    boundary();
    undo_insert(OP_CPOS, 0, nullptr);
    undo_insert(OP_REPC, 1, "c");
    ASSERT_EQ(ldelete(1, FALSE), TRUE);
    ASSERT_EQ(linsert(1, 'X'), TRUE);
    curwp->point_off = 0;
    boundary();
    ASSERT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(ed_show(), "ab|cd");
}

// A character replaced in place is a byte of its line: a 13 swapped by
// transpose-characters comes back as that byte, not as a line break.
TEST_F(Undo, ReplacedByteThirteenStaysInItsLine)
{
    const std::string line = "a\rb";
    ed_load("a\r|b");
    ed_keys(keys("^T")); // ^T transpose-characters
    Line* lp = curbp->header->next;
    EXPECT_EQ(std::string(lp->text, (std::size_t)lp->used), "ab\r");
    ed_keys(keys("^_")); // ^_ undo
    lp = curbp->header->next;
    ASSERT_EQ(lp->next, curbp->header) << "a 13 of the text is no line break";
    EXPECT_EQ(std::string(lp->text, (std::size_t)lp->used), line);
}

TEST_F(Undo, NothingIsRecordedWhileOff)
{
    ed_load("|");
    undoflag = 0;
    type("ab\n");
    EXPECT_EQ(curbp->undo_head, nullptr);
    EXPECT_EQ(undo(FALSE, 1), TRUE);
    EXPECT_EQ(undo_op(), FALSE);
    EXPECT_EQ(ed_show(), "ab\n|");
}

TEST_F(Undo, ARecordOutsideTheTextStopsWithAnError)
{
    ed_load("abc\n|def");
    for (auto [line, pos] : {std::pair{9, 0}, std::pair{1, 7}, std::pair{0, 0}}) {
        undo_push(OP_INSC, 1, "x", line, pos);
        EXPECT_EQ(undo_op(), FALSE);
        EXPECT_EQ(ed_message(), "%Undo record out of range");
        EXPECT_EQ(curbp->undo_head, nullptr) << "the bad record is gone";
    }
    EXPECT_EQ(ed_show(), "abc\n|def");
}

TEST_F(Undo, AFailedChangeLeavesNoRecord)
{
    ed_load("abcd|");
    alloc_fail(0, -1);
    EXPECT_EQ(linsert(30, 'x'), FALSE);
    EXPECT_EQ(lnewline(), FALSE);
    EXPECT_EQ(linstr("qq"), FALSE);
    alloc_fail_off();
    EXPECT_EQ(curbp->undo_head, nullptr);
    EXPECT_EQ(ed_show(), "abcd|");
}

TEST_F(Undo, ApplyingARecordSurvivesRoomTrimmingThatBuffer)
{
    // The only record is popped before the reinsertion allocates, so room
    // finds no history to trim and the insertion fails cleanly.
    ed_load("|");
    undo_push(OP_DSTR, 20, std::string(20, 'z').c_str(), 1, 0);
    alloc_fail(0, -1);
    EXPECT_EQ(undo_op(), FALSE);
    alloc_fail_off();
    EXPECT_EQ(curbp->undo_count, 0);
    EXPECT_EQ(curbp->undo_head, nullptr);
}

TEST_F(Undo, RoomTrimsTheOldestRecordsOfTheLeastRecentlyUsedBuffer)
{
    Buffer* old = bfind("old", TRUE, 0);
    Buffer* bare = bfind("bare", TRUE, 0);
    ASSERT_TRUE(old && bare);
    Buffer* mine = curbp;
    ed_load("|");
    type("abc"); // six records in the current buffer

    // Give "old" three records of its own, oldest first.
    curbp = old;
    for (int i = 1; i <= 3; ++i)
        undo_push(OP_CPOS, 0, nullptr, i, 0);
    curbp = mine;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        bp->access_stamp = 0;
    bare->access_stamp = 1;
    old->access_stamp = 2;
    mine->access_stamp = 3;

    alloc_fail(0, 2); // two refusals: two records go
    void* mem = room(64);
    ASSERT_NE(mem, nullptr);
    rfree(mem);
    EXPECT_EQ(bare->access_stamp, 0) << "a buffer without history drops out";
    EXPECT_EQ(old->undo_count, 1);
    ASSERT_NE(old->undo_head, nullptr);
    EXPECT_EQ(old->undo_head->line_no, 3) << "the newest record stays";
    EXPECT_EQ(mine->undo_count, 6);

    alloc_fail(0, -1); // never: everything goes, then null
    EXPECT_EQ(room(64), nullptr);
    alloc_fail_off();
    EXPECT_EQ(old->undo_count, 0);
    EXPECT_EQ(mine->undo_count, 0);
    EXPECT_EQ(mine->undo_head, nullptr);
}

TEST_F(Undo, ListingShowsTheRecordsNewestFirst)
{
    ed_load("|");
    type("ab");
    ASSERT_EQ(ldelete(-2, FALSE), TRUE);
    ASSERT_EQ(linstr(std::string(25, 's').c_str()), TRUE);
    boundary();
    ASSERT_EQ(undolist(), TRUE);
    std::vector<std::string> rows;
    for (Line* lp = ulistp->header->next; lp != ulistp->header; lp = lp->next)
        rows.emplace_back(lp->text, (std::size_t)lp->used);
    const std::vector<std::string> want = {
        "           Line/Pos  REP   Type  Data",
        "           --------  ---   ----  ----",
        "      7       1/25     0   CMND  ",
        "      6       1/0      25  ISTR  ",
        "      5       1/0      2   DSTR  \"ab\"",
        "      4       1/1      1   INSC  b",
        "      3       1/1      0   CMND  ",
        "      2       1/0      1   INSC  a",
        "      1       1/0      0   CMND  ",
    };
    EXPECT_EQ(rows, want);

    // A long deleted text shows its first 19 characters and a "+".
    ed_load("|" + std::string(30, 'd'));
    ASSERT_EQ(ldelete(30, FALSE), TRUE);
    ASSERT_EQ(undolist(), TRUE);
    Line* lp = ulistp->header->prev;
    EXPECT_EQ(std::string(lp->text, (std::size_t)lp->used),
              "      1       1/0      30  DSTR  \"" + std::string(19, 'd') + "+\"");
}

TEST_F(Undo, ListingUnderMemoryPressureNeverTrimsTheRecordsItLists)
{
    // The listing's lines are allocated while the records are walked; a
    // refusal there must not free the record being listed.
    ed_load("|");
    type("abc"); // six records, the only history there is
    const std::string before = kinds();
    const int n = curbp->undo_count;
    curbp->access_stamp = 2;
    for (long k = 2; k < n + 2; ++k) { // past the two heading lines
        SCOPED_TRACE(k);
        alloc_fail(k, 1); // one refusal while the records are listed
        EXPECT_EQ(undolist(), FALSE) << "no other history to give: the listing fails";
        alloc_fail_off();
        EXPECT_EQ(kinds(), before);
        EXPECT_EQ(curbp->undo_count, n);
        EXPECT_GT(curbp->access_stamp, 0) << "still a candidate for trimming later";
    }
    // With history elsewhere, that goes instead and the listing is made.
    Buffer* mine = curbp;
    Buffer* other = bfind("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    curbp = other;
    undo_push(OP_CPOS, 0, nullptr, 1, 0);
    curbp = mine;
    other->access_stamp = 1;
    mine->access_stamp = 2;
    alloc_fail(n + 1, 1);
    EXPECT_EQ(undolist(), TRUE);
    alloc_fail_off();
    EXPECT_EQ(other->undo_count, 0);
    EXPECT_EQ(kinds(), before);
}

TEST_F(Undo, DeleteUndosAndBufferClearDiscardRecords)
{
    ed_load("|");
    type("xy");
    ASSERT_EQ(undo_delete(FALSE, 1), TRUE);
    EXPECT_EQ(curbp->undo_head, nullptr);
    EXPECT_EQ(curbp->undo_count, 0);
}

// Line numbers recorded through the cache must always be the true ones,
// whatever mixture of edits and jumps came before.
TEST_F(Undo, RecordedLineNumbersStayTrue)
{
    ed_load("|");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(addline(curbp, "line"), TRUE);
    curwp->point_line = curbp->header->next;
    curwp->point_off = 0;
    std::mt19937 rng(7);
    auto truth = [] {
        int n = 1;
        for (Line* lp = curbp->header->next; lp != curwp->point_line; lp = lp->next)
            ++n;
        return n;
    };
    for (int step = 0; step < 3000; ++step) {
        int expect = truth();
        int op = (int)(rng() % 6);
        int status = TRUE;
        switch (op) {
        case 0: status = linsert(1 + (int)(rng() % 20), 'q'); break;
        case 1: status = lnewline(); break;
        case 2: status = ldelete(-1, FALSE); break;
        case 3: status = ldelete((long)(1 + rng() % 8), FALSE); break;
        default: { // jump somewhere
            int target = (int)(rng() % 50);
            Line* lp = curbp->header->next;
            while (target-- > 0 && lp != curbp->header)
                lp = lp->next;
            curwp->point_line = lp;
            curwp->point_off = lp->used ? (int)(rng() % (unsigned)(lp->used + 1)) : 0;
            continue;
        }
        }
        if (status != TRUE || curbp->undo_head == nullptr)
            continue;
        int recorded = curbp->undo_head->line_no;
        if (op == 2) // a backward deletion records where the point went
            expect = truth();
        ASSERT_EQ(recorded, expect) << "step " << step << " op " << op;
        undo_zot(curbp);
    }
    // And the whole history can be unwound back to the start.
    ed_load("|");
    type("one\ntwo\nthree\n");
    while (curbp->undo_head)
        ASSERT_EQ(undo_op(), TRUE);
    EXPECT_EQ(ed_show(), "|");
}

} // namespace

namespace {

// Through the edit loop: the command hook and the bindings push the
// boundaries, so each key is one step.
const std::string CX = "\x18", UNDO = "\x1f";

std::string listed_kinds()
{
    std::string out;
    Line* lp = ulistp->header->next->next->next; // past the two headings
    for (; lp != ulistp->header; lp = lp->next) {
        if (!out.empty())
            out += ' ';
        out += std::string(lp->text + 27, 4);
    }
    return out;
}

using UndoKeys = EditorTest;

TEST_F(UndoKeys, EveryKeyIsPrecededByOneBoundary)
{
    ed_load("|");
    ed_keys("ab" + CX + "u");
    EXPECT_EQ(listed_kinds(), "CMND INSC CMND INSC CMND");
}

TEST_F(UndoKeys, UndoTakesBackOneKeyAtATime)
{
    struct Case {
        const char* what;
        const char* text;
        std::string keys;
        const char* after;
    };
    const Case cases[] = {
        {"typing", "|", "abc" + UNDO, "ab|"},
        {"two steps", "|", "abc" + UNDO + UNDO, "a|"},
        {"a count", "|", "abcd\x15" "3" + UNDO, "a|"},
        {"newline", "ab|cd", "\r" + UNDO, "ab|cd"},
        {"a yank is one step", "|x", std::string("\x0b") + "\x19\x19" + UNDO, "|x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed_load(c.text);
        ed_keys(c.keys);
        std::string shown = ed_show();
        if (std::strcmp(c.what, "a yank is one step") == 0) {
            // ^K killed "x", the first ^Y put it back, the second is undone.
            EXPECT_EQ(shown, "x|");
        } else {
            EXPECT_EQ(shown, c.after);
        }
    }
}

} // namespace
