// Cursor motion, paging, goto-line and marks, driven through the real edit
// loop from their default keys.
#include <cstring>
#include <string>

#include "command/loop.h"
#include "display/display.h"
#include "display/memterm.h"
#include "edit/motion.h"
#include "harness.h"
#include "text/records.h"

namespace {

// Keys as typed: control characters, ESC for the meta prefix, ^U for a count.
const std::string CF = "\x06", CB = "\x02", CN = "\x0e", CP = "\x10", CA = "\x01", CE = "\x05";
// These are strings rather than single characters so that + joins them: CU + "3" + CV is ^U, the
// digit 3 and ^V in that order, where adding chars would sum their codes.
const std::string CV = "\x16", CZ = "\x1a", ESC = "\x1b", CU = "\x15", CX = "\x18";

// One before-and-after picture. The whole text is compared as well as the point, so a motion that
// altered the buffer would fail its row too.
struct KeyCase {
    const char* what;
    const char* text;  // "|" marks the point
    std::string keys;
    // A point on the header, past the last line, shows as "|<EOB>" on a line of its own.
    const char* after; // text with the point after the keys
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. A failing row is then reported by its description instead of a dump of bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

// EditorTest is a plain fixture that TEST_F also uses, so the parameter comes in through
// WithParamInterface instead of a TestWithParam base.
class MotionKeys : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MotionKeys, MovesThePoint)
{
    const KeyCase& c = GetParam();
    ed_load(c.text);
    ed_keys(c.keys);
    EXPECT_EQ(ed_show(), c.after);
}

// Goal columns are screen columns, not offsets. In "\tx|" the tab fills columns 0-7 and x column
// 8, so the goal is 9 and the next line is entered at offset 9. From "1234|5" the goal 4 falls
// inside the tab below, which puts the point before the tab; goal 8 is the tab's end and puts it
// after. \x01 takes columns 0-1, so goal 2 lands behind it. Its literal is split from "ab" because
// a hex escape would swallow a and b as further digits.
const KeyCase key_cases[] = {
    // characters; a line break counts as one
    {"forward over a line end", "a|b\ncd", CF + CF, "ab\n|cd"},
    {"forward with a count", "|abc\nde", CU + "5" + CF, "abc\nd|e"},
    {"forward with a negative count goes back", "abc\nd|e", CU + "-3" + CF, "ab|c\nde"},
    {"forward stops at the end of the buffer", "a|b\nc", CU + "9" + CF, "ab\nc\n|<EOB>"},
    {"backward over a line start", "ab\n|cd", CB, "ab|\ncd"},
    {"backward with a negative count goes forward", "a|bc", CU + "-2" + CB, "abc|"},
    {"backward stops at the start", "ab\nc|d", CU + "9" + CB, "|ab\ncd"},
    // line ends ignore their argument
    {"beginning of line", "ab|cd\nx", CU + "3" + CA, "|abcd\nx"},
    {"end of line", "ab|cd\nx", CU + "3" + CE, "abcd|\nx"},
    // lines and the goal column
    {"goal column survives a short line", "0123456789abcde|fghij\nxyz\n0123456789abcdefghijklmnopqrst",
     CN + CN, "0123456789abcdefghij\nxyz\n0123456789abcde|fghijklmnopqrst"},
    {"a short line takes its end", "0123456789abcde|fghij\nxyz", CN, "0123456789abcdefghij\nxyz|"},
    {"another command resets the goal", "ab|cdef\nx\nabcdef", CN + CB + CN, "abcdef\nx\n|abcdef"},
    {"next-line on the last line reaches the end", "ab|c", CN, "abc\n|<EOB>"},
    {"next-line with a count", "a|a\nb\ncc\ndd", CU + "3" + CN, "aa\nb\ncc\nd|d"},
    {"previous-line stops at the first line", "a\nb\nc|", CU + "9" + CP, "a|\nb\nc"},
    {"previous-line with a negative count goes down", "|a\nb\nc", CU + "-2" + CP, "a\nb\n|c"},
    {"goal after a tab", "\tx|\n123456789xyz", CN, "\tx\n123456789|xyz"},
    {"goal inside a tab's span lands on the tab", "1234|5\n\tabc", CN, "12345\n|\tabc"},
    {"goal at a tab's end lands after it", "12345678|9\n\tabc", CN, "123456789\n\t|abc"},
    {"a control character is two columns", "12|3\n\x01" "ab", CN, "123\n\x01|ab"},
    // ends of the buffer
    {"beginning of file", "ab\nc|d", ESC + "<", "|ab\ncd"},
    {"end of file", "a|b\ncd", ESC + ">", "ab\ncd\n|<EOB>"},
    // goto-line
    {"goto-line with a count", "a\n|b\nc", CU + "3" + ESC + "g", "a\nb\n|c"},
    {"goto-line asks", "|a\nb\nc", ESC + "g2\r", "a\n|b\nc"},
    {"goto-line beyond the end", "|a\nb", CU + "99" + ESC + "g", "a\nb\n|<EOB>"},
    {"goto-line after a line motion starts the line", "abc|d\nx\nabcd", CN + CU + "3" + ESC + "g",
     "abcd\nx\n|abcd"},
    {"goto-line zero stays", "a\nb|", CU + "0" + ESC + "g", "a\nb|"},
    // marks
    {"exchange point and mark", "ab|cd", ESC + " " + CE + CX + CX, "ab|cd"},
    {"exchange twice returns", "ab|cd", ESC + " " + CE + CX + CX + CX + CX, "abcd|"},
    {"goto-mark", "a|b\ncd", ESC + " " + CN + ESC + "\x07", "a|b\ncd"},
    {"marks are numbered", "|ab\ncd",
     CU + "3" + ESC + " " + CN + ESC + " " + CE + CU + "3" + ESC + "\x07", "|ab\ncd"},
};

// Test names end in the row's index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Motion, MotionKeys, ::testing::ValuesIn(key_cases));

// Paragraphs: the point ends on the first word character of a paragraph
// going back, and at the end of its last line going forward.
class Paragraphs : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

// The fixture class differs from MotionKeys only in name, which gives the paragraph rows a suite
// and a table of their own.
TEST_P(Paragraphs, Move)
{
    const KeyCase& c = GetParam();
    ed_load(c.text);
    ed_keys(c.keys);
    EXPECT_EQ(ed_show(), c.after);
}

// Blank lines separate paragraphs, and an indented line opens a new one. From "cc|c" going back,
// ccc continues " bbb", so the point stops at its first b, past the blank; going forward from aaa,
// the same line ends the paragraph before it. With a count of 2 from the top, the first step ends
// after "three" and the second after "six". A negative count swaps the two commands.
const KeyCase para_cases[] = {
    {"next ends the paragraph", "on|e two\nthree\n\nfour five\nsix\n\nseven", ESC + "n",
     "one two\nthree|\n\nfour five\nsix\n\nseven"},
    {"next from an end goes on", "one two\nthree|\n\nfour five\nsix\n\nseven", ESC + "n",
     "one two\nthree\n\nfour five\nsix|\n\nseven"},
    {"next with a count", "|one two\nthree\n\nfour five\nsix\n\nseven", CU + "2" + ESC + "n",
     "one two\nthree\n\nfour five\nsix|\n\nseven"},
    {"next in the last paragraph", "one two\nthree\n\nfour five\nsix\n\nse|ven", ESC + "n",
     "one two\nthree\n\nfour five\nsix\n\nseven|"},
    {"previous starts the paragraph", "one two\nthree\n\nfour five\ns|ix\n\nseven", ESC + "p",
     "one two\nthree\n\n|four five\nsix\n\nseven"},
    {"previous from a start goes on", "one two\nthree\n\n|four five\nsix\n\nseven", ESC + "p",
     "|one two\nthree\n\nfour five\nsix\n\nseven"},
    {"previous with a count", "one two\nthree\n\nfour five\nsix\n\nsev|en", CU + "2" + ESC + "p",
     "one two\nthree\n\n|four five\nsix\n\nseven"},
    {"negative next goes back", "one two\nthree\n\nfour five\ns|ix\n\nseven", CU + "-1" + ESC + "n",
     "one two\nthree\n\n|four five\nsix\n\nseven"},
    {"negative previous goes on", "on|e two\nthree\n\nfour five\nsix\n\nseven", CU + "-1" + ESC + "p",
     "one two\nthree|\n\nfour five\nsix\n\nseven"},
    {"an indented line starts a paragraph", "aaa\n bbb\ncc|c", ESC + "p", "aaa\n |bbb\nccc"},
    {"and ends the one before", "a|aa\n bbb\nccc", ESC + "n", "aaa|\n bbb\nccc"},
    {"an indented first line belongs to its paragraph", "|\n  aaa\nbbb\n\nccc", ESC + "n",
     "\n  aaa\nbbb|\n\nccc"},
    {"previous from the end of the buffer", "aa\n\nbb\ncc\n|<EOB>", ESC + "p", "aa\n\n|bb\ncc"},
    {"next without a blank line at the end", "aa\n\nb|b\ncc", ESC + "n", "aa\n\nbb\ncc|"},
};

INSTANTIATE_TEST_SUITE_P(Motion, Paragraphs, ::testing::ValuesIn(para_cases));

TEST_F(EditorTest, ParagraphFunctionKeys)
{
    ed_load("aa\n\nb|b\n\ncc");
    // The flag bits and the letter form one key code, so this checks the default binding along
    // with the motion.
    ed_code(KEY_SPEC | KEY_CTRL | 'V');
    EXPECT_EQ(ed_show(), "aa\n\nbb|\n\ncc");
    // Starts from the end of "bb", where the key before left the point, and returns to the start
    // of the same paragraph.
    ed_code(KEY_SPEC | KEY_CTRL | 'Z');
    EXPECT_EQ(ed_show(), "aa\n\n|bb\n\ncc");
}

TEST_F(EditorTest, FormatterLinesStandAlone)
{
    // With "." as a formatter lead, .sp belongs to neither neighbour: going back from ccc stops at
    // bbb, and going forward from aaa stops after bbb. Read as ordinary text, the four lines would
    // be one paragraph and both motions would run past it.
    std::strcpy(fmtlead, ".");
    ed_load("aaa\n.sp\nbbb\nc|cc");
    ed_keys(ESC + "p");
    EXPECT_EQ(ed_show(), "aaa\n.sp\n|bbb\nccc");
    ed_load("a|aa\nbbb\n.sp\nccc");
    ed_keys(ESC + "n");
    EXPECT_EQ(ed_show(), "aaa\nbbb|\n.sp\nccc");
}

// Status results are not visible through the keys; call the commands.
TEST_F(EditorTest, MotionFailsAtTheEnds)
{
    // Character motions fail when the count cannot be completed, though they keep the distance
    // covered: from "ab\n|c" three steps back reach the start and the fourth fails. Line motions
    // fail only when they cannot move at all, so forwline by 5 from the first of two lines is TRUE
    // and ends on the header. gotoline refuses zero and negative numbers without moving.
    struct {
        const char* text;
        int (*fn)(int, int);
        int n;
        int status;
        const char* after;
    } cases[] = {
        {"ab\nc|", forwchar, 2, FALSE, "ab\nc\n|<EOB>"},
        {"ab\n|c", backchar, 4, FALSE, "|ab\nc"},
        {"|", forwchar, 1, FALSE, "|"},
        {"|", backchar, 1, FALSE, "|"},
        {"a|b\nc", forwline, 5, TRUE, "ab\nc\n|<EOB>"},
        {"ab\nc\n|<EOB>", forwline, 1, FALSE, "ab\nc\n|<EOB>"},
        {"a|b\nc", backline, 1, FALSE, "a|b\nc"},
        {"|", backline, 1, FALSE, "|"},
        {"a\n|b", gotoline, 0, FALSE, "a\n|b"},
        {"a\n|b", gotoline, -4, FALSE, "a\n|b"},
    };
    for (auto& c : cases) {
        ed_load(c.text);
        // Direct calls bypass the edit loop, so the flags of the previous command are cleared by
        // hand; otherwise a line motion could take up the goal column of the row before.
        lastflag = 0;
        // The TRUE says that a count was given. Without it gotoline would prompt for a line
        // number.
        EXPECT_EQ(c.fn(TRUE, c.n), c.status) << c.text;
        EXPECT_EQ(ed_show(), c.after) << c.text;
    }
}

TEST_F(EditorTest, FunctionKeysMove)
{
    ed_load("ab\nc|d\nef");
    ed_code(KEY_SPEC | 'F');
    EXPECT_EQ(ed_show(), "ab\ncd|\nef");
    // Column 2, the end of "cd", is kept as the goal and is also the end of "ab".
    ed_code(KEY_SPEC | 'P');
    EXPECT_EQ(ed_show(), "ab|\ncd\nef");
    ed_code(KEY_SPEC | '>');
    EXPECT_EQ(ed_show(), "ab\ncd\nef\n|<EOB>");
}

TEST_F(EditorTest, GotoLineAbortedPrompt)
{
    ed_load("a\nb|");
    update(FALSE); // the first redraw after start-up clears the message line
    // ^G answers the prompt that goto-line opens when it has no count, so the command ends before
    // it has a line to go to.
    ed_keys(ESC + "g" + "\x07");
    EXPECT_EQ(ed_show(), "a\nb|");
    EXPECT_EQ(ed_message(), "[Aborted]");
}

TEST_F(EditorTest, LineMotionSetsMoveFlag)
{
    ed_load("a|b\ncd");
    // Loading the text may have set flags already, so they are cleared to show only what the
    // motions add.
    curwp->flags = 0;
    // From "a|b" this step reaches the end of the same line; the second one crosses the line break
    // to "|cd".
    forwchar(FALSE, 1);
    EXPECT_EQ(curwp->flags & WIN_MOVE, 0) << "moving within a line";
    forwchar(FALSE, 1);
    EXPECT_NE(curwp->flags & WIN_MOVE, 0) << "onto the next line";
}

TEST_F(EditorTest, LineNumbers)
{
    ed_load("a\nb\nc");
    Line* first = curbp->header->next;
    EXPECT_EQ(getlinenum(curbp, first), 1);
    EXPECT_EQ(getlinenum(curbp, first->next->next), 3);
    // The header counts as the line after the last: 4 behind three lines, and 1 in the empty
    // buffer below, which has no lines at all.
    EXPECT_EQ(getlinenum(curbp, curbp->header), 4);
    ed_load("|");
    EXPECT_EQ(getlinenum(curbp, curbp->header), 1);
}

// Paging: a 24-row terminal has one window of 22 text rows.
class Paging : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        std::string text = "|";
        for (int i = 1; i <= 50; ++i) {
            text += "L";
            text += std::to_string(i);
            // Newlines go only between lines, so L50 is the last line and a page beyond it ends on
            // the header.
            text += i < 50 ? "\n" : "";
        }
        ed_load(text);
    }
    // The top line's text, "<EOB>" for the header.
    static std::string top()
    {
        // Line text is taken by its length in used, not up to a terminating null.
        Line* lp = curwp->top_line;
        return lp == curbp->header ? "<EOB>" : std::string(lp->text, lp->used);
    }
    // Gives the point as line text and offset, such as "L21@0", to be compared with top().
    static std::string point()
    {
        Line* lp = curwp->point_line;
        std::string s = lp == curbp->header ? "<EOB>" : std::string(lp->text, lp->used);
        return s + "@" + std::to_string(curwp->point_off);
    }
};

TEST_F(Paging, PageSizes)
{
    // The expected lines below are worked out from 22 rows, so another size ends the test here.
    ASSERT_EQ(curwp->rows, 22);
    // A page is the window's rows less the overlap: 22 - 2 = 20 takes L1 to L21, and 22 - 10 = 12
    // takes it to L13. With modeflag 0 the row gained makes 23 - 2 = 21, hence L22. An overlap of
    // 40 would give a negative page, which is raised to one line. Three pages of 20 pass L50 and
    // stop on the header. Counts are lines and their sign reverses the direction: 7 forward to L8,
    // then ^Z with -2 goes on to L10.
    struct {
        int overlap, modeflag;
        std::string keys;
        const char* top;
    } cases[] = {
        {2, 1, CV, "L21"},            // 22 rows keep 2 in view
        {2, 1, CV + CV, "L41"},
        {10, 1, CV, "L13"},
        {2, 0, CV, "L22"},            // the mode-line row is a text row too
        {40, 1, CV, "L2"},            // a page is at least one line
        {2, 1, CV + CV + CV, "<EOB>"}, // stops on the end of the buffer
        {2, 1, CU + "5" + CV, "L6"},  // a count is lines
        {2, 1, CV + ESC + "v", "L1"},
        {2, 1, CU + "30" + CV + CZ, "L11"},
        {2, 1, CU + "3" + CV + CU + "-2" + CV, "L2"},
        {2, 1, CU + "7" + CV + CU + "-2" + CZ, "L10"},
        {2, 1, CZ, "L1"},             // the first line stops it
    };
    for (auto& c : cases) {
        overlap = c.overlap;
        modeflag = c.modeflag;
        // The rows share one window, so each starts again from L1.
        curwp->top_line = curbp->header->next;
        curwp->point_line = curwp->top_line;
        ed_keys(c.keys);
        EXPECT_EQ(top(), c.top) << "overlap " << c.overlap << " modeflag " << c.modeflag;
        // Paging also takes the point to the start of the new top line.
        EXPECT_EQ(point(), top() + "@0");
    }
}

TEST_F(EditorTest, MarkNumbersFoldIntoRange)
{
    ed_load("ab|c");
    // Numbers wrap modulo 16 into 0-15, negative ones too: 17 gives 1, and -17 leaves a remainder
    // of -1, which becomes 15. Without an argument n is ignored, so 7 sets mark 0.
    struct {
        int f, n, mark;
    } cases[] = {{FALSE, 7, 0}, {TRUE, 0, 0}, {TRUE, 5, 5}, {TRUE, 16, 0},
                 {TRUE, 17, 1}, {TRUE, -1, 15}, {TRUE, -17, 15}};
    for (auto& c : cases) {
        // Emptied first, so that the check below can demand that the chosen mark is set and the
        // others are not.
        for (int i = 0; i < NMARKS; ++i)
            curwp->mark_line[i] = nullptr;
        EXPECT_EQ(setmark(c.f, c.n), TRUE);
        EXPECT_EQ(ed_message(), "[Mark " + std::to_string(c.mark) + " set]");
        for (int i = 0; i < NMARKS; ++i)
            EXPECT_EQ(curwp->mark_line[i] != nullptr, i == c.mark) << "mark " << i << " for n " << c.n;
        EXPECT_EQ(curwp->mark_off[c.mark], 2);
    }
}

TEST_F(EditorTest, UnsetMarks)
{
    ed_load("ab|c");
    ed_keys(CU + "4" + ESC + " ");
    EXPECT_EQ(ed_message(), "[Mark 4 set]");
    ed_keys(CU + "4" + CX + " ");
    EXPECT_EQ(ed_message(), "[Mark 4 removed]");
    EXPECT_EQ(curwp->mark_line[4], nullptr);

    EXPECT_EQ(swapmark(TRUE, 4), FALSE);
    EXPECT_EQ(ed_message(), "No mark 4 in this window");
    // 20 folds to 20 - 16 = 4, so the message names mark 4, not 20.
    EXPECT_EQ(gotomark(TRUE, 20), FALSE);
    EXPECT_EQ(ed_message(), "No mark 4 in this window");
    // A failed jump leaves the point where it was.
    EXPECT_EQ(ed_show(), "ab|c");
}

} // namespace
