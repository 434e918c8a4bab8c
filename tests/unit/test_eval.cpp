// Evaluation of arguments and the built-in functions, as command lines use them.
#include <cstring>
#include <string>

#include "display/memterm.h"
#include "display/mlwrite.h"
#include "edit/abbrev.h"
#include "harness.h"
#include "keys.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "text/buffer.h"
#include "text/chartab.h"
#include "text/line.h"
#include "text/records.h"

namespace {

// Evaluates the first argument of a command line, reading further tokens
// as the functions in it ask for them.
std::string arg(const std::string& line, int* status = nullptr)
{
    char tok[NSTRING];
    // macarg reads from execstr, which here points into the caller's string, so it is cleared
    // again before that string can go away.
    execstr = line.c_str();
    int s = macarg(tok);
    execstr = nullptr;
    if (status)
        *status = s;
    // On failure tok is not read, since it may not have been filled. The marker differs from
    // ERROR, which is a value and comes with TRUE.
    return s == TRUE ? std::string(tok) : std::string("<no value>");
}

// Makes the buffer if there is none of that name. Lines are added after those already there, so a
// second call with the same name extends the buffer instead of refilling it.
Buffer* makebuf(const char* name, std::initializer_list<const char*> lines)
{
    Buffer* bp = bfind(name, TRUE, BUF_INVISIBLE);
    for (const char* l : lines)
        addline(bp, l);
    return bp;
}

using Eval = EditorTest;

TEST_F(Eval, FunctionResults)
{
    const std::string a100(100, 'a'), b100(100, 'b');
    // Integers wrap at 32 bits: 65536 times 65536 is 2^32, which leaves 0. Dividing the smallest
    // integer by -1 is expected to wrap too, though the plain C++ division would overflow.
    struct {
        // Positions count from 1, so &mid abcdef 3 2 gives cd, and a start past the end falls back
        // to the last character. Character codes are signed: the byte 0xe9 is 233, which reads as
        // 233 - 256 = -23. &cat of 200 characters keeps 127, here 100 a's and 27 b's.
        std::string line, value;
    } cases[] = {
        {"&ADD 3 4", "7"},
        {"&add 3 4", "7"},
        {"&addition 3 4", "7"},
        {"&add &times 2 3 4", "10"},
        {"&subtract 3 10", "-7"},
        {"&add 2147483647 1", "-2147483648"},
        {"&times 65536 65536", "0"},
        {"&divide -7 2", "-3"},
        {"&modulo -7 2", "-1"},
        {"&divide -2147483648 -1", "-2147483648"},
        {"&negate -5", "5"},
        {"&abs -9", "9"},
        {"&add 12abc 0", "12"},
        {"&add \"  -+8\" 0", "-8"},
        {"&band 12 10", "8"},
        {"&bor 12 10", "14"},
        {"&bxor 12 10", "6"},
        {"&bnot 0", "-1"},
        {"&cat " + a100 + " " + b100, a100 + std::string(27, 'b')},
        {"&cat ab \"c d\"", "abc d"},
        {"&mid abcdef 3 2", "cd"},
        {"&mid abc 10 2", "c"},
        {"&mid abcdef 5 9", "ef"},
        {"&mid abc 2 0", ""},
        {"&right abc 5", "abc"},
        {"&right abc 2", "bc"},
        {"&right abc -1", "abc"},
        {"&left abc 0", ""},
        {"&left abc 2", "ab"},
        {"&left abc 9", "abc"},
        {"&length \"hello world\"", "11"},
        {"&xlate hello lo LO", "heLLO"},
        {"&xlate abc abc X", "Xbc"},
        {"&true 42", "TRUE"},
        {"&true 41", "FALSE"},
        {"&chr 65", "A"},
        {"&chr 321", "A"},
        {"&ascii A", "65"},
        {"&ascii \xe9z", "-23"},
        {"&chr -23", "\xe9"},
        {"&ascii \"\"", "0"},
        {"&reverse \"\"", ""},
        {"&reverse abc", "cba"},
        {"&isnum \"\"", "TRUE"},
        {"&isnum 4x", "FALSE"},
        {"&upper aBc", "ABC"},
        {"&lower aBc", "abc"},
        {"&trim \"ab \t \"", "ab"},
        {"&sequal abc abc", "TRUE"},
        {"&sequal abc abd", "FALSE"},
        {"&sless abc abd", "TRUE"},
        {"&sgreater abc abd", "FALSE"},
        {"&equal 07 7", "TRUE"},
        {"&less -1 0", "TRUE"},
        {"&greater -1 0", "FALSE"},
        {"&sindex Hello LL", "3"},
        {"&sindex Hello \"\"", "1"},
        {"&sindex \"\" \"\"", "0"},
        {"&sindex Hello z", "0"},
        {"&group -1", "ERROR"},
        {"&indirect &cat \"~\"\" abc", "abc"},
        {"&rnd 0", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(arg(c.line), c.value) << c.line;
}

TEST_F(Eval, TruthValues)
{
    struct {
        const char* text;
        int truth;
    } cases[] = {
        {"FALSE", FALSE}, {"Foo", FALSE}, {"0", FALSE}, {"", FALSE}, {"abc", FALSE},
        {"TRUE", TRUE},   {"T", TRUE},    {"7", TRUE},  {"-1", TRUE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stol(c.text), c.truth) << c.text;
        // Quoting makes each text one string token, the empty one included. The partners T and 0
        // leave the result to that text alone: &and x T and &or x 0 both give the truth of x.
        std::string quoted = std::string("\"") + c.text + "\"";
        EXPECT_EQ(arg("&not " + quoted), c.truth ? "FALSE" : "TRUE") << c.text;
        EXPECT_EQ(arg("&and " + quoted + " T"), c.truth ? "TRUE" : "FALSE") << c.text;
        EXPECT_EQ(arg("&or " + quoted + " 0"), c.truth ? "TRUE" : "FALSE") << c.text;
    }
}

TEST_F(Eval, UnknownFunctionsAndBadArguments)
{
    // Only the first three letters count, but "or" must be written exactly.
    struct {
        const char* line;
        const char* message; // null: none expected
    } cases[] = {
        {"&ad 3 4", "%No such function as 'ad'"},
        {"&ord 1 0", "%No such function as 'ord'"},
        {"&zzz", "%No such function as 'zzz'"},
        {"&divide 5 0", "%Division by Zero is illegal"},
        {"&modulo 5 0", "%Division by Zero is illegal"},
        {"&add #nosuchbuffer 1", nullptr},
    };
    for (const auto& c : cases) {
        // Clears the message of the row before, which could otherwise pass for this row's or spoil
        // the row that expects none. s starts as FALSE so that TRUE can only come from the call: a
        // bad function yields the value ERROR, not a failure.
        mlerase();
        int s = FALSE;
        EXPECT_EQ(arg(c.line, &s), "ERROR") << c.line;
        EXPECT_EQ(s, TRUE) << c.line;
        EXPECT_EQ(ed_message(), c.message ? c.message : "") << c.line;
    }
    // ERROR is an ordinary text once produced: it feeds on as the text it is.
    EXPECT_EQ(arg("&sequal &ad ERROR"), "TRUE");
    // Tokens without a value make the argument itself fail.
    for (const char* line : {"#nosuchbuffer", "!if", "*label"}) {
        int s = TRUE;
        arg(line, &s);
        EXPECT_EQ(s, FALSE) << line;
    }
}

TEST_F(Eval, TokenKindsAndLiterals)
{
    struct {
        const char* token;
        int kind;
    } cases[] = {
        {"", TK_NULL},   {"@x", TK_ARG},   {"#b", TK_BUF},    {"%v", TK_VAR},
        {"$v", TK_ENV},  {"&f", TK_FUN},   {"!if", TK_DIR},   {"*l", TK_LABEL},
        {"9x", TK_LIT},  {"\"s", TK_STR},  {"-5", TK_CMD},    {"TRUE", TK_CMD},
    };
    // The first character decides the kind. -5 does not begin with a digit and so counts as
    // TK_CMD, yet it evaluates to itself below.
    for (const auto& c : cases)
        EXPECT_EQ(gettyp(c.token), c.kind) << c.token;
    EXPECT_EQ(arg("\"a b\" c"), "a b");
    EXPECT_EQ(arg("-5"), "-5");
    EXPECT_EQ(arg(""), "");
    EXPECT_EQ(arg("%nosuchvariable"), "ERROR");
}

TEST_F(Eval, Conversions)
{
    // The smallest int is written as a difference because 2147483648 does not fit an int.
    EXPECT_STREQ(int_asc(-2147483647 - 1), "-2147483648");
    EXPECT_STREQ(int_asc(0), "0");
    EXPECT_STREQ(long_asc(-1234567890123L), "-1234567890123");
    EXPECT_EQ(asc_int(" \t-+12x"), -12);
    EXPECT_EQ(asc_int("abc"), 0);
    EXPECT_EQ(absv(-2147483647 - 1), -2147483647 - 1); // wraps like the rest
    struct {
        const char* text;
        int num;
    } nums[] = {{"12", TRUE}, {" -3.5 ", TRUE}, {"+", TRUE}, {"", TRUE},
                {"1.2.3", FALSE}, {"4x", FALSE}, {"- 3", FALSE}};
    for (const auto& c : nums)
        EXPECT_EQ(is_num(c.text), c.num) << c.text;
    // An array rather than a literal, because trimstr is given text it may write to.
    char t[] = "ab \t ";
    EXPECT_STREQ(trimstr(t), "ab");
    EXPECT_STREQ(fixnull(nullptr), "");
    EXPECT_STREQ(xlat("abcabc", "cb", "Z"), "abZabZ"); // "b" has no partner: kept
}

TEST_F(Eval, BinarySearchComparesAPrefix)
{
    // Halving needs the table in ascending order. With a length of 3, addition is found as add,
    // but or ends before its third character, so ord does not match it. A count of 0 gives -1
    // whatever the table holds.
    static const char* const words[] = {"add", "cat", "or", "sub"};
    auto fetch = [](int i) { return words[i]; };
    EXPECT_EQ(binary("addition", fetch, 4, 3), 0);
    EXPECT_EQ(binary("or", fetch, 4, 3), 2);
    EXPECT_EQ(binary("ord", fetch, 4, 3), -1);
    EXPECT_EQ(binary("sub", fetch, 4, 3), 3);
    EXPECT_EQ(binary("ca", fetch, 4, 3), -1);
    EXPECT_EQ(binary("zz", fetch, 0, 3), -1);
}

TEST_F(Eval, RandomNumbersFollowTheMinimalStandard)
{
    // The published first outputs of the minimal standard generator from 1.
    seed = 1;
    EXPECT_EQ(ernd(), 16807);
    EXPECT_EQ(ernd(), 282475249);
    EXPECT_EQ(ernd(), 1622650073);
    seed = 1;
    // From seed 1 the next number is 16807, and 16807 % 6 is 1, so the result is 2. The sign of
    // the bound does not count.
    EXPECT_EQ(arg("&rnd -6"), std::to_string(16807 % 6 + 1));
    for (int i = 0; i < 200; ++i) {
        int r = asc_int(arg("&rnd 6").c_str());
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 6);
    }
}

TEST_F(Eval, SindexFollowsExactMode)
{
    EXPECT_EQ(arg("&sindex Hello LL"), "3");
    // Case now counts, so LL no longer matches the ll at position 3.
    curbp->modes |= MDEXACT;
    EXPECT_EQ(arg("&sindex Hello LL"), "0");
    EXPECT_EQ(arg("&sindex Hello ll"), "3");
}

TEST_F(Eval, GroupsOfTheLastSearch)
{
    ed_load("|one xyyz two");
    curbp->modes |= MDMAGIC;
    // The groups read below come from this match, xyyz, so a failed search ends the test. The
    // second group matches no characters and gives an empty text, as does 9, which the pattern
    // does not have; 10 is out of range and gives ERROR.
    ASSERT_EQ(docmd("search-forward x\\(y+\\)\\(q*\\)z"), TRUE);
    struct {
        const char* line;
        const char* value;
    } cases[] = {{"&group 0", "xyyz"}, {"&group 1", "yy"}, {"&group 2", ""},
                 {"&group 9", ""},     {"&group 10", "ERROR"}};
    for (const auto& c : cases)
        EXPECT_EQ(arg(c.line), c.value) << c.line;
}

TEST_F(Eval, BufferLinesAreReadInTurn)
{
    makebuf("two", {"first line", "second"});
    EXPECT_EQ(arg("#two"), "first line");
    EXPECT_EQ(arg("#two"), "second");
    EXPECT_EQ(arg("#two"), "<END>");
    EXPECT_EQ(arg("#two"), "<END>");

    // The current buffer is read from the window's point, which moves.
    ed_load("abc\nde|f\nghi");
    // Reading starts at the point, so only f comes back, and the point then goes to the start of
    // the next line. The current buffer is named main.
    EXPECT_EQ(arg("#main"), "f");
    EXPECT_EQ(ed_show(), "abc\ndef\n|ghi");
    EXPECT_EQ(arg("#\"main\""), "ghi");
    EXPECT_EQ(arg("#main"), "<END>");
}

TEST_F(Eval, ArgumentsAreAllReadBeforeTheFunctionActs)
{
    makebuf("[p]", {"insert-string ran"});
    ed_load("|");
    // The 0 already settles the &and, yet the procedure must still run: the text it inserts is the
    // proof.
    EXPECT_EQ(arg("&and 0 &call p"), "FALSE");
    EXPECT_EQ(ed_show(), "ran|");
    EXPECT_EQ(arg("&call nosuchprocedure"), "ERROR");
}

TEST_F(Eval, MarkPositions)
{
    ed_load("one\ntwo\nth|ree");
    // The mark is set in the window directly. &mkline counts lines from 1 and &mkcol columns from
    // 0, so the third line and offset 2 give 3 and 2.
    curwp->mark_line[3] = curwp->point_line;
    curwp->mark_off[3] = 2;
    EXPECT_EQ(arg("&mkline 3"), "3");
    EXPECT_EQ(arg("&mkcol 3"), "2");
    struct {
        const char* line;
        const char* value;
        const char* message;
    } unset[] = {
        {"&mkline 4", "0", "No mark 4 in this window"},
        {"&mkcol 4", "-1", "No mark 4 in this window"},
        {"&mkcol 16", "-1", "No mark 16 in this window"},
        {"&mkline -1", "0", "No mark -1 in this window"},
    };
    for (const auto& c : unset) {
        EXPECT_EQ(arg(c.line), c.value) << c.line;
        EXPECT_EQ(ed_message(), c.message) << c.line;
    }
}

TEST_F(Eval, KeyboardFunctionsAndQuestions)
{
    memterm_keys("q");
    EXPECT_EQ(arg("&gtk"), "q");
    memterm_keys(keys("^X^F"));
    // &gtk takes a single key, while &gtc reads on after the prefix ^X until the key sequence is
    // whole.
    EXPECT_EQ(arg("&gtc"), "^X^F");
    memterm_keys(keys("Ann ^M"));
    EXPECT_EQ(arg("@\"Your name: \""), "Ann");
    int s = TRUE;
    arg("@Q", &s); // no key left: the question is aborted
    EXPECT_EQ(s, FALSE);
}

TEST_F(Eval, LookupsInOtherParts)
{
    setenv("QUELT_EVAL_PROBE", "probe value", 1);
    EXPECT_EQ(arg("&env QUELT_EVAL_PROBE"), "probe value");
    EXPECT_EQ(arg("&env QUELT_EVAL_NOT_SET_ANYWHERE"), "");
    EXPECT_EQ(arg("&exist /nonexistent/dir/file"), "FALSE");
    EXPECT_EQ(arg("&exist /dev/null"), "TRUE");
    EXPECT_EQ(arg("&bind ^F"), "forward-character");
    EXPECT_EQ(arg("&bind FN~"), "ERROR");
    ab_insert("qq", "quite quickly");
    EXPECT_EQ(arg("&abbrev qq"), "quite quickly");
    EXPECT_EQ(arg("&abbrev zz"), "");
}

TEST_F(Eval, CaseTablesCanBeTaught)
{
    // "+" becomes an upper-case letter with "=" as its partner, and back.
    EXPECT_EQ(arg("&supper + ="), "");
    EXPECT_EQ(arg("&lower A+"), "a=");
    EXPECT_EQ(arg("&slower = +"), "");
    EXPECT_EQ(arg("&upper a="), "A+");
    // The case tables are shared by the whole program, so they are set up again for the tests that
    // follow.
    initchars();
}

TEST_F(Eval, DescribeFunctionsListsTheTable)
{
    // Adding or removing a function means changing this number.
    EXPECT_EQ(nfuncs, 50);
    EXPECT_EQ(docmd("describe-functions"), TRUE);
    Buffer* bp = bfind("Function list", FALSE, 0);
    ASSERT_NE(bp, nullptr);
    int n = 0;
    std::string prev;
    // n steps on continue as well, so the empty line after the last function is counted and the
    // loop ends at nfuncs + 1. The comparison with prev requires strictly ascending names, which
    // also rules out duplicates.
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next, ++n) {
        std::string text(lp->text, lp->used);
        if (n == nfuncs) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_EQ(text, std::string("&") + funcs[n].name);
        EXPECT_LT(prev, text);
        prev = text;
    }
    EXPECT_EQ(n, nfuncs + 1);
    EXPECT_EQ(ed_row(0), "&abbrev");
    EXPECT_EQ(ed_row(1), "&abs");
}

// Nesting takes stack: past a fixed depth the whole line fails with a
// message instead of overflowing it, and the next line evaluates again.
TEST_F(Eval, NestingDepthIsLimited)
{
    auto nested = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "&abs ";
        return s + "-5";
    };
    // Each &abs is one level. 200 levels pass and 257 fail, so the limit lies between them. The
    // same line tried through docmd must insert nothing at all.
    EXPECT_EQ(arg(nested(200)), "5");
    for (int n : {257, 300, 12000}) {
        ed_load("");
        int s = TRUE;
        EXPECT_EQ(arg(nested(n), &s), "<no value>") << n;
        EXPECT_EQ(s, FALSE);
        EXPECT_EQ(std::string(lastmesg), "%Expression nested too deeply");
        EXPECT_EQ(docmd(("insert-string " + nested(n)).c_str()), FALSE);
        EXPECT_EQ(ed_show(), "|");
    }
    EXPECT_EQ(arg("&add 1 &abs -2"), "3");
    // A procedure called from inside an expression counts on from there.
    makebuf("[deep]", {("!return " + nested(250)).c_str()});
    EXPECT_EQ(arg("&abs &call deep"), "5");
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += "&abs ";
    // Ten levels outside and 250 inside make at least 260, past the 257 that failed above, though
    // neither part is too deep alone. The last call works again, so the failed line left no depth
    // behind.
    EXPECT_EQ(arg(ten + "&call deep"), "<no value>");
    EXPECT_EQ(arg("&call deep"), "5");
}

} // namespace
