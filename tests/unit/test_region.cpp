// The region, its commands, narrowing, and the tab and blank commands that
// work on the region's lines; driven through the real edit loop.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "edit/entry.h"
#include "edit/region.h"
#include "harness.h"
#include "keys.h"
#include "text/alloc.h"
#include "text/kill.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

// Like ed_load, with "[" marking mark 0.
void load(const std::string& text)
{
    std::string plain;
    int line = 1, off = 0, mline = 0, moff = 0;
    bool marked = false;
    for (char c : text) {
        // The bracket is dropped from the text and takes up no offset, so a case cannot hold a
        // literal "[". Of two brackets the later one would win.
        if (c == '[') {
            marked = true;
            mline = line;
            moff = off;
            continue;
        }
        plain += c;
        if (c == '\n') {
            ++line;
            // The bar stays in the text for ed_load but is not counted: in "ab|cd[ef" the mark's
            // offset is 4, not 5.
            off = 0;
        } else if (c != '|') {
            ++off;
        }
    }
    ed_load(plain);
    // The mark is placed only after ed_load, since the lines it points to are those of the newly
    // loaded buffer. Without a bracket nothing is set, which the "no mark" cases depend on.
    if (marked) {
        // By now line is the number of the last line of the text. A mark there, in a text closing
        // with EOB, stands past the last real line, and that position is the buffer's header at
        // offset 0.
        bool at_end = plain.size() >= EOB.size() && plain.compare(plain.size() - EOB.size(), EOB.size(), EOB) == 0 &&
                      mline == line;
        curwp->mark_line[0] = at_end ? curbp->header : ed_line(mline);
        curwp->mark_off[0] = at_end ? 0 : moff;
    }
}

std::string textonly() // the buffer without the point
{
    std::string s = ed_show();
    // Only the first bar goes, so a bar in the text ahead of the point would be taken for it. With
    // no bar at all, erase throws.
    s.erase(s.find('|'), 1);
    return s;
}

struct Case {
    const char* what;
    const char* before; // "|" point, "[" mark 0
    // An owning string, because joined() returns a temporary that a plain pointer would outlive.
    std::string keys;
    const char* after;  // "|" point
};

class RegionTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        update(TRUE); // a settled screen, so messages stay readable
        // Set again for each test, as some tests change it to 4 or 0.
        tabsize = 8;
    }
    void run(const Case* cases, std::size_t count, unsigned modes = 0)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const Case& c = cases[i];
            load(c.before);
            // Assigned after the load and not or-ed in, so a case runs with exactly the modes
            // given.
            curbp->modes = modes;
            ed_keys(c.keys);
            EXPECT_EQ(ed_show(), c.after) << c.what;
        }
    }
};

// The table must be a real array, since std::size does not take a pointer. The ## drops the comma
// when no modes are passed, and run then uses 0.
#define RUN(table, ...) run(table, std::size(table), ##__VA_ARGS__)

constexpr const char* KILL = "\x17";        // ^W
constexpr const char* COPY = "\x1bw";       // M-W
constexpr const char* UPPER = "\x18\x15";   // ^X^U
constexpr const char* LOWER = "\x18\x0c";   // ^X^L
constexpr const char* NARROW = "\x18<";
constexpr const char* WIDEN = "\x18>";
constexpr const char* INDENT = "\x1b)";
constexpr const char* UNDENT = "\x1b(";
constexpr const char* DETAB = "\x18\x04";
constexpr const char* ENTAB = "\x18\x05";
constexpr const char* TRIM = "\x18\x14";
constexpr const char* YANK = "\x19";
constexpr const char* UNDO = "\x1f";

std::string joined(std::initializer_list<const char*> parts)
{
    std::string s;
    // Parts are read as C strings, so a NUL key would end its part early.
    for (const char* p : parts)
        s += p;
    return s;
}

TEST_F(RegionTest, RegionStartAndSize)
{
    // The line and offset expected are those of whichever of point and mark comes first. A line
    // break counts as one: in the second row "c", break, "d", break, "e" make 5. A region of size
    // 0 is still a success.
    struct {
        const char* text;
        int line, offset;
        long size;
    } cases[] = {
        // point line 5 offset 2, mark line 3 offset 4
        {"l1\nl2\nabcd[ef\nghi\nxy|z", 3, 4, 2 + 1 + 3 + 1 + 2},
        {"l1\nab|c\nd\ne[f", 2, 2, 1 + 1 + 1 + 1 + 1},
        {"ab[cd|ef", 1, 2, 2},
        {"ab|cd[ef", 1, 2, 2},
        {"ab[|cd", 1, 2, 0},
        {"a\n|b[c", 2, 0, 1},
    };
    for (auto& c : cases) {
        load(c.text);
        Region r;
        ASSERT_EQ(getregion(&r), TRUE) << c.text;
        EXPECT_EQ(r.line, ed_line(c.line)) << c.text;
        EXPECT_EQ(r.offset, c.offset) << c.text;
        EXPECT_EQ(r.size, c.size) << c.text;
    }

    // The size is "c", its break, "d", and one more for the step from the last line to the end of
    // the buffer.
    load("a\nb[c\nd" + EOB);
    Region r;
    ASSERT_EQ(getregion(&r), TRUE);
    EXPECT_EQ(r.size, 1 + 1 + 1 + 1) << "a region reaching the end of the buffer";

    // The loads before this one set mark 0, so this also relies on ed_load leaving it unset.
    load("ab|c");
    EXPECT_EQ(getregion(&r), FALSE);
    EXPECT_EQ(ed_message(), "No mark set in this window");

    load("a\nb|\nc");
    // The line is not linked into the buffer's ring, so a walk over the buffer cannot meet it, and
    // the test has to free it itself.
    Line* stray = lalloc(1); // a mark on a line outside the buffer
    curwp->mark_line[0] = stray;
#ifdef QUELT_CHECKS
    // Debug and sanitizer builds stop at the impossible state.
    EXPECT_DEATH(getregion(&r), "impossible state: the mark is not in the current buffer");
#else
    EXPECT_EQ(getregion(&r), FALSE);
    EXPECT_EQ(ed_message(), "Bug: lost mark");
#endif
    // The window must let go of the line before it is freed, or it would keep a dangling pointer.
    // The death check runs its call in a child process, so this cleanup is reached in both builds.
    curwp->mark_line[0] = nullptr;
    rfree(stray);
}

TEST_F(RegionTest, RegionTextAndLineCount)
{
    load("a[b\ncd\ne|f");
    char buf[NSTRING];
    // Line breaks come out as byte 13, and the same holds for getkill in the tests below.
    EXPECT_STREQ(getreg(buf), "b\rcd\re");
    // Partly covered lines count too: "b", "cd" and "e" lie on three lines.
    EXPECT_EQ(reglines(), 3);
    EXPECT_EQ(ed_show(), "a|b\ncd\nef") << "the point goes to the region's start";

    std::string big = "[" + std::string(300, 'x') + "|";
    load(big);
    // A region too long for the buffer is cut, here from 300 bytes to the first 127.
    EXPECT_EQ(std::string(getreg(buf)), std::string(127, 'x'));

    load("ab|");
    // With no mark, getreg hands back the word ERROR as its text and reglines gives 0.
    EXPECT_STREQ(getreg(buf), "ERROR");
    EXPECT_EQ(reglines(), 0);
}

TEST_F(RegionTest, KillAndCopy)
{
    // In the copy case ^E first moves the point to the line's end, so the yanked "cd" lands after
    // "ef" and can be told from the original.
    const Case cases[] = {
        {"kill across lines", "ab[cd\nef|gh", KILL, "ab|gh"},
        {"kill with the mark after the point", "ab|cd\nef[gh", KILL, "ab|gh"},
        {"empty region kills nothing", "ab[|cd", KILL, "ab|cd"},
        {"kill and yank back", "ab[cd\nef|gh", joined({KILL, YANK}), "abcd\nef|gh"},
        {"copy leaves the text", "ab[cd|ef", joined({COPY, "\x05", YANK}), "abcdefcd|"},
        {"no mark: nothing", "ab|cd", KILL, "ab|cd"},
    };
    RUN(cases);

    load("ab[cd\nef|gh");
    ed_keys(KILL);
    EXPECT_STREQ(getkill(), "cd\ref");

    load("a[bc|d");
    // The two copies must follow each other directly; the region is unchanged between them, so
    // "bc" is added twice.
    ed_keys(joined({COPY, COPY}));
    EXPECT_STREQ(getkill(), "bcbc") << "a second copy goes into the same kill buffer";
    EXPECT_EQ(ed_message(), "[region copied]");
}

// There is no line break after a non-empty last line; a kill reaching the
// end of the buffer must not invent one, or the yank would add a line.
TEST_F(RegionTest, KillToTheEndOfTheBufferYanksBackExactly)
{
    // getregion counts a step past the last line, but the kill buffer must hold just "b". A break
    // in it would make the yank below end with an extra line.
    load("x\na[b" + EOB);
    ed_keys(KILL);
    EXPECT_EQ(ed_show(), "x\na|");
    EXPECT_STREQ(getkill(), "b");
    ed_keys(YANK);
    EXPECT_EQ(ed_show(), "x\nab|");

    load("[x\nab" + EOB);
    ed_keys(KILL);
    EXPECT_EQ(ed_show(), "|");
    EXPECT_STREQ(getkill(), "x\rab\r") << "from a line start every line break is really there";
}

TEST_F(RegionTest, CaseChanges)
{
    const Case cases[] = {
        {"upper", "a[bC d|E", UPPER, "aBC D|E"},
        {"lower across lines", "A[BC\nDE|F", LOWER, "Abc\nde|F"},
        {"latin-1 letters", "[\xe0\xe9|", UPPER, "\xc0\xc9|"},
        {"no mark", "ab|", UPPER, "ab|"},
    };
    RUN(cases);
}

TEST_F(RegionTest, UndoRestoresTheTextExactly)
{
    // The bars in the last column only show where a point could be; the loop strips them and
    // compares the text alone.
    const Case cases[] = {
        {"kill of three lines", "|one\ntwo\nthree\n[four", KILL, "|one\ntwo\nthree\nfour"},
        {"upper case", "a[bC d|E\nfg", UPPER, "abC d|E\nfg"},
        {"lower case across lines", "A[BC\nDE|F", LOWER, "A|BC\nDEF"},
        {"indent", "[a\nb\n|c", INDENT, "|a\nb\nc"},
        {"undent", "[\t\ta\n\tb\n|c", UNDENT, "|\t\ta\n\tb\nc"},
        {"detab", "[\tx\ty\n|z", DETAB, "|\tx\ty\nz"},
        {"entab", "[          x\n|z", ENTAB, "|          x\nz"},
        {"trim", "[a  \nb\t \n|c", TRIM, "|a  \nb\t \nc"},
    };
    for (const Case& c : cases) {
        load(c.before);
        // One undo has to take back the whole command, even where it changed several lines.
        ed_keys(c.keys + UNDO);
        std::string want = c.after;
        want.erase(want.find('|'), 1);
        EXPECT_EQ(textonly(), want) << c.what;
    }

    load("|one\ntwo\nthree\n[four");
    ed_keys(joined({KILL, UNDO}));
    EXPECT_EQ(ed_show(), "|one\ntwo\nthree\nfour") << "the point is back at the region's start";
}

TEST_F(RegionTest, IndentAndUndent)
{
    // A region ending at offset 0 of a line leaves that line out, so "c" in the first case is not
    // indented. The count is written "\x15" "2" because "\x152" would be read as a single hex
    // escape.
    const Case cases[] = {
        {"indent the region's lines", "[a\nb\n|c", INDENT, "\ta\n\tb\n|c"},
        {"a partly covered last line counts", "x[a\nb|c", INDENT, "\txa\n\tbc\n|" "<EOB>"},
        {"indent by two", "[a\n|b", joined({"\x15" "2", INDENT}), "\t\ta\n|b"},
        {"undent one tab", "[\t\ta\n\tb\nc\n|d", UNDENT, "\ta\nb\nc\n|d"},
        {"undent two", "[\t\ta\n\tb\n|c", joined({"\x15" "2", UNDENT}), "a\nb\n|c"},
        {"undent leaves spaces", "[  a\n|b", UNDENT, "  a\n|b"},
        {"no mark: nothing", "|a\nb", INDENT, "|a\nb"},
    };
    RUN(cases);

    load("[#if X\nint a;\n|b");
    // The mode is set after the load, as in run().
    curbp->modes = MDCMOD;
    ed_keys(INDENT);
    EXPECT_EQ(ed_show(), "#if X\n\tint a;\n|b") << "preprocessor lines stay put in CMODE";
}

class NarrowTest : public RegionTest {
protected:
    // Thirty lines l1 .. l30; mark at the start of line 10, point at
    // offset 2 of line 20.
    void load30()
    {
        std::string t;
        for (int i = 1; i <= 30; ++i) {
            // Built by appending: g++ 12 warns on some string sums in
            // Release builds.
            t += i == 10 ? "[l" : "l";
            std::string num = std::to_string(i);
            t += i == 20 ? num.substr(0, 1) + "|" + num.substr(1) : num;
            // The last line gets no break, so the buffer has exactly thirty lines.
            t += i < 30 ? "\n" : "";
        }
        load(t);
    }
    static std::string lines(int from, int to)
    {
        std::string s;
        for (int i = from; i <= to; ++i) {
            s += "l";
            s += std::to_string(i);
            s += i < to ? "\n" : "";
        }
        return s;
    }
};

TEST_F(NarrowTest, NarrowKeepsTheWholeLinesAndWidenRestores)
{
    load30();
    ed_keys(NARROW);
    EXPECT_EQ(ed_message(), "[Buffer is narrowed]");
    EXPECT_TRUE(curbp->flags & BUF_NARROWED);
    EXPECT_EQ(ed_show(), std::string("|").append(lines(10, 19)));
    EXPECT_EQ(curwp->mark_line[3], ed_line(1)) << "every mark goes to the first kept line";

    ed_keys(keys("M->")); // end of the narrowed text
    EXPECT_EQ(ed_show(), lines(10, 19) + EOB);

    ed_keys(WIDEN);
    EXPECT_EQ(ed_message(), "[Buffer is widened]");
    EXPECT_FALSE(curbp->flags & BUF_NARROWED);
    EXPECT_EQ(textonly(), lines(1, 30));
    EXPECT_EQ(curwp->point_line, ed_line(20)) << "the end of the narrowed text is where the hidden lines start";
    ed_keys(keys("M->"));
    EXPECT_EQ(ed_show(), lines(1, 30) + EOB);
    // Counting forward to the header and stepping back from it check the links in both directions.
    EXPECT_EQ(ed_line(31), curbp->header) << "the ring is whole again";
    EXPECT_EQ(curbp->header->prev, ed_line(30));
}

TEST_F(NarrowTest, EditsWhileNarrowedLandInPlace)
{
    load30();
    ed_keys(NARROW);
    ed_keys(keys("M-> new")); // a new line after l19
    // The second ^K takes the line break; with the text alone gone, an empty line would stay
    // between l9 and l11.
    ed_keys(keys("M-< ^K ^K")); // kill the first kept line
    ed_keys(WIDEN);
    EXPECT_EQ(textonly(), lines(1, 9) + "\n" + lines(11, 19) + "\nnew\n" + lines(20, 30));
}

TEST_F(NarrowTest, Refusals)
{
    load30();
    ed_keys(WIDEN);
    EXPECT_EQ(ed_message(), "%This buffer is not narrowed");
    ed_keys(NARROW);
    ed_keys(NARROW);
    EXPECT_EQ(ed_message(), "%This buffer is already narrowed");
    // Widened again so that the next load does not start from a narrowed buffer.
    ed_keys(WIDEN);

    // The region lies inside one line and covers no line whole.
    load("ab[cd|ef\ngh");
    ed_keys(NARROW);
    EXPECT_EQ(ed_message(), "%Must narrow at least 1 full line");
    EXPECT_FALSE(curbp->flags & BUF_NARROWED);
}

// Undo records name lines by number; numbers change when lines are hidden
// or come back, and undo must never edit the wrong line.
TEST_F(NarrowTest, UndoNeverEditsTheWrongLine)
{
    load30();
    ed_keys(keys("M-< X")); // a change on line 1 before narrowing
    curwp->mark_line[0] = ed_line(10);
    curwp->mark_off[0] = 0;
    ed_keys(joined({"\x1b>", NARROW}));
    ed_keys(UNDO);
    EXPECT_EQ(textonly(), lines(10, 30)) << "the old change is out of reach";

    ed_keys("Y"); // a change on the first kept line (line 10)
    ed_keys(WIDEN);
    ed_keys(UNDO);
    EXPECT_EQ(textonly(), "Xl1\n" + lines(2, 30)) << "undone on line 10, where it was made";
}

TEST_F(RegionTest, Detab)
{
    // A tab fills up to the next multiple of tabsize: in the first case "ab" ends at column 10, so
    // the second tab becomes 6 spaces, up to 16. With an argument no mark is needed, and the point
    // ends just beyond the lines done, below them or above.
    const Case cases[] = {
        {"tabs to stops", "[\tab\tc\n|x", DETAB, "        ab      c\n|x"},
        {"every region line", "[\ta\n\tb\n|c", DETAB, "        a\n        b\n|c"},
        {"argument: lines from the point", "|\ta\n\tb\n\tc", joined({"\x15" "2", DETAB}), "        a\n        b\n|\tc"},
        {"negative argument walks up", "\ta\n\tb\n|\tc", joined({"\x15-2", DETAB}), "|\ta\n        b\n        c"},
    };
    RUN(cases);

    tabsize = 4;
    // From column 1 the next stop is 4, so the tab becomes 3 spaces.
    load("[a\tb\n|x");
    ed_keys(DETAB);
    EXPECT_EQ(ed_show(), "a   b\n|x");

    tabsize = 0;
    load("[\ta\n|x");
    ed_keys(DETAB);
    EXPECT_EQ(ed_show(), "\ta\n|x") << "no tab stops: nothing";
}

TEST_F(RegionTest, Entab)
{
    // Blanks are measured in columns: ten spaces reach the stop at 8 and leave two, so they become
    // a tab and two spaces. Seven spaces after "a" also end at 8 and become one tab, while a
    // single space reaching a stop is kept.
    const Case cases[] = {
        {"ten spaces and a letter", "[          x\n|z", ENTAB, "\t  x\n|z"},
        {"eight spaces alone stay", "[        \n|z", ENTAB, "        \n|z"},
        {"a run ending at a stop", "[a       b\n|z", ENTAB, "a\tb\n|z"},
        {"a lone space before a stop stays", "[abcdefg b\n|z", ENTAB, "abcdefg b\n|z"},
        {"a tab is expanded and taken again", "[ab\t  c\n|z", ENTAB, "ab\t  c\n|z"},
        {"spaces before a tab merge into it", "[ab  \tc\n|z", ENTAB, "ab\tc\n|z"},
        {"two stops", "[                 x\n|z", ENTAB, "\t\t x\n|z"},
    };
    RUN(cases);

    tabsize = 0;
    load("[          x\n|z");
    ed_keys(ENTAB);
    // Only the text is compared here, not where the point ends.
    EXPECT_EQ(textonly(), "          x\nz") << "no tab stops: nothing";
}

TEST_F(RegionTest, Trim)
{
    // In the second case four ^F put the point after the tab, at offset 4. Only the space to its
    // right is cut, and the point moves on to the next line.
    const Case cases[] = {
        {"every region line", "[ab  \ncd \t\n|ef", TRIM, "ab\ncd\n|ef"},
        {"blanks left of the point stay", "|ab \t \nz", joined({"\x06\x06\x06\x06", "\x15" "1", TRIM}), "ab \t\nz|"},
        {"inner blanks stay", "[a  b \n|c", TRIM, "a  b\n|c"},
    };
    RUN(cases);
}

// Trimming goes through the deletion primitive: positions inside the cut
// blanks end at the new line end, the change can be undone, and nothing
// enters the kill ring.
TEST_F(RegionTest, TrimKeepsPositionsValidAndIsUndoable)
{
    load("[ab      \n|c");
    curwp->mark_line[1] = ed_line(1);
    // Offset 6 lies within the six blanks that start at offset 2, so the mark has to move back to
    // 2 when they go.
    curwp->mark_off[1] = 6;
    ed_keys(TRIM);
    EXPECT_EQ(textonly(), "ab\nc");
    EXPECT_EQ(curwp->mark_line[1], ed_line(1));
    EXPECT_EQ(curwp->mark_off[1], 2);
    EXPECT_STREQ(getkill(), "");
    ed_keys(UNDO);
    EXPECT_EQ(textonly(), "ab      \nc");
}

TEST_F(RegionTest, ViewModeRefusesChanges)
{
    for (const char* k : {KILL, UPPER, LOWER, INDENT, UNDENT, DETAB, ENTAB, TRIM}) {
        // A fresh text with a valid region for each key, so a refusal can only come from the mode
        // and not from a missing mark.
        load("a[b\nc|d");
        curbp->modes = MDVIEW;
        ed_keys(k);
        EXPECT_EQ(textonly(), "ab\ncd") << k;
        EXPECT_EQ(ed_message(), "[Key illegal in VIEW mode]") << k;
    }
    load("a[b\nc|d");
    curbp->modes = MDVIEW;
    ed_keys(COPY);
    EXPECT_STREQ(getkill(), "b\rc") << "copying works in VIEW mode";
}

} // namespace
