// Command lines: tokens, counts, the argument rule for prompts, and the
// two commands that run command lines and commands by name.
#include <string>
#include <vector>

#include "command/bind.h"
#include "command/names.h"
#include "display/mlwrite.h"
#include "edit/motion.h"
#include "harness.h"
#include "macro/cmdline.h"
#include "macro/eval.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"

namespace {

const std::string ESC = "\x1b";

// Calls token until the text is used up. A token takes just one blank after it, so "  a\t b  "
// still has a blank left after "b", and that yields a final empty token. The size must not exceed
// NSTRING, the room in tok.
std::vector<std::string> split(const char* src, int size = NSTRING)
{
    std::vector<std::string> out;
    char tok[NSTRING];
    while (*src) {
        src = token(src, tok, size);
        out.push_back(tok);
    }
    return out;
}

TEST(Token, Splitting)
{
    using V = std::vector<std::string>;
    // A leading quote stays in the token, marking it as a string, while the closing quote is
    // dropped and ends the token even without a blank: ab"c d"e splits into ab"c d and e. A tilde
    // escapes the next character, and one at the very end vanishes.
    struct {
        const char* src;
        V tokens;
    } cases[] = {
        {"insert-string \"one~ntwo\" three", V{"insert-string", "\"one\rtwo", "three"}},
        {"  a\t b  ", V{"a", "b", ""}},
        {"\"hello world\"", V{"\"hello world"}},
        {"\"a b", V{"\"a b"}},
        {"\"\" x", V{"\"", "x"}},
        {"ab\"c d\"e", V{"ab\"c d", "e"}},
        {"~~ ~\" x", V{"~", "\"", "x"}},
        {"\"a~\"b\" c", V{"\"a\"b", "c"}},
        {"~b~e~f~l~n~r~t~q~ ", V{"\b\x1b\f\n\r\r\tq "}},
        {"abc~", V{"abc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split(c.src), c.tokens) << c.src;
}

TEST(Token, LongTokensAreCutAndSkipped)
{
    char tok[8];
    // The size includes the terminating NUL, so 4 leaves room for "abc"; "defghij" is skipped and
    // the rest starts at "next".
    const char* rest = token("abcdefghij next", tok, 4);
    EXPECT_STREQ(tok, "abc");
    EXPECT_STREQ(rest, "next");
    // Skipping goes on to the closing quote, so the blank and the y inside the string do not
    // become tokens. The quote and 126 x's make 127 characters.
    EXPECT_EQ(split(("\"" + std::string(200, 'x') + " y\" z").c_str()),
              (std::vector<std::string>{"\"" + std::string(126, 'x'), "z"}));
}

class CommandLine : public EditorTest {
protected:
    int run(const std::string& line) { return docmd(line.c_str()); }
    // Creates the named buffer if needed and appends one line to it. A buffer named "[px]" is then
    // run by the command name px.
    void procedure(const char* name, const char* line)
    {
        Buffer* bp = bfind(name, TRUE, BUF_INVISIBLE);
        addline(bp, line);
    }
};

TEST_F(CommandLine, CountsAndNames)
{
    // A count may be a number, a quoted number or an expression: &add 1 2 moves by 3. "-3" is not
    // taken as a count but looked up as a command name, hence the "[No such function]" message.
    // Names must be complete, so "forward-char" fails.
    struct {
        const char* line;
        int status;
        const char* shown;
    } cases[] = {
        {"forward-character", TRUE, "a|bcdefgh"},
        {"4 forward-character", TRUE, "abcd|efgh"},
        {"&add 1 2 forward-character", TRUE, "abc|defgh"},
        {"\"2\" forward-character", TRUE, "ab|cdefgh"},
        {"0 forward-character", TRUE, "|abcdefgh"},
        {"-3 forward-character", FALSE, "|abcdefgh"},
        {"forward-char", FALSE, "|abcdefgh"},
        {"", FALSE, "|abcdefgh"},
    };
    for (const auto& c : cases) {
        ed_load("|abcdefgh");
        // Clears the message left by an earlier case, as a successful run is expected to leave the
        // line empty.
        mlerase();
        EXPECT_EQ(run(c.line), c.status) << c.line;
        EXPECT_EQ(ed_show(), c.shown) << c.line;
        EXPECT_EQ(ed_message(), c.status ? "" : "[No such function]") << c.line;
    }
}

TEST_F(CommandLine, ArgumentsComeFromTheLine)
{
    // The first is cut to 127 characters when read as a token, so &sequal finds the two equal.
    // Were its last three characters taken as the second argument, the answer would differ.
    const std::string a130(130, 'a'), a127(127, 'a');
    struct {
        std::string line, shown;
    } cases[] = {
        {"insert-string \"hello world\"", "hello world|"},
        {"insert-string hello world", "hello|"},
        {"insert-string \"one~ntwo\" three", "one\ntwo|"},
        {"insert-string", "|"},
        {"insert-string &add &times 2 3 4", "10|"},
        {"insert-string &length " + std::string(200, 'z'), "127|"},
        // The cut-off rest of a long token is not the next argument.
        {"insert-string &sequal " + a130 + " " + a127, "TRUE|"},
    };
    for (const auto& c : cases) {
        ed_load("|");
        EXPECT_EQ(run(c.line), TRUE) << c.line;
        EXPECT_EQ(ed_show(), c.shown) << c.line;
    }
    ed_load("1\n2\n3\n|4");
    EXPECT_EQ(run("goto-line 2"), TRUE);
    EXPECT_EQ(ed_show(), "1\n|2\n3\n4");
    // An argument that cannot be evaluated makes the command itself fail.
    EXPECT_EQ(run("insert-string #nosuchbuffer"), FALSE);
}

TEST_F(CommandLine, PromptsOfOtherKindsTakeArguments)
{
    // Command-name completion and the key reader both read the line.
    EXPECT_EQ(run("bind-to-key backward-character FN1"), TRUE);
    KeyBinding* kp = getbind(stock("FN1"));
    ASSERT_NE(kp, nullptr);
    EXPECT_EQ(bind_fn(kp), (CommandFn)backchar);
}

TEST_F(CommandLine, StoredProcedures)
{
    procedure("[px]", "insert-string x");
    struct {
        const char* line;
        const char* shown;
    } cases[] = {{"px", "x|"}, {"3 px", "xxx|"}, {"0 px", "|"}};
    for (const auto& c : cases) {
        ed_load("|");
        EXPECT_EQ(run(c.line), TRUE) << c.line;
        EXPECT_EQ(ed_show(), c.shown) << c.line;
    }
    // A procedure run from inside a line leaves the rest of that line to it.
    ed_load("|");
    // &call px inserts "x" while the arguments are still being evaluated. &left with 0 reduces its
    // value to nothing, &cat adds "done", and that is inserted after the "x".
    EXPECT_EQ(run("insert-string &cat &left &call px 0 done"), TRUE);
    EXPECT_EQ(ed_show(), "xdone|");
}

TEST_F(CommandLine, StatusAndNesting)
{
    ed_load("|ab");
    EXPECT_EQ(run("backward-character"), FALSE);
    EXPECT_EQ(cmdstatus, FALSE);
    EXPECT_EQ(run("nosuchcommand"), FALSE);
    EXPECT_EQ(cmdstatus, FALSE);
    EXPECT_EQ(run("forward-character"), TRUE);
    EXPECT_EQ(cmdstatus, TRUE);
    // Repeated after a success because the earlier check, with cmdstatus already FALSE, could not
    // show that the status is left alone.
    EXPECT_EQ(run("nosuchcommand"), FALSE);
    EXPECT_EQ(cmdstatus, TRUE); // an unknown name does not count as a run

    const char* outer = "rest of an outer line";
    execstr = outer;
    EXPECT_EQ(run("forward-character"), TRUE);
    // A nested run must put back the outer line's read position, or the outer command would lose
    // its remaining arguments.
    EXPECT_EQ(execstr, outer);
    EXPECT_EQ(clexec, 0);
    execstr = nullptr;

    // Lines inside a skipped block do nothing and succeed.
    execlevel = 1;
    EXPECT_EQ(run("insert-string x"), TRUE);
    EXPECT_EQ(run("nosuchcommand"), TRUE);
    // The level is global and must return to 0, or later lines would be skipped too.
    execlevel = 0;
    EXPECT_EQ(ed_show(), "ab|");
}

TEST_F(CommandLine, VariableAsCountAndName)
{
    // Looks for the command first, since without it every line below would fail.
    if (fncmatch("set") == nullptr)
        GTEST_SKIP() << "variables are not registered in this build";
    ed_load("|abcdefgh");
    EXPECT_EQ(run("set %n 4"), TRUE);
    EXPECT_EQ(run("%n forward-character"), TRUE);
    EXPECT_EQ(ed_show(), "abcd|efgh");
    EXPECT_EQ(run("set %cmd forward-character"), TRUE);
    EXPECT_EQ(run("%cmd"), TRUE);
    EXPECT_EQ(ed_show(), "abcde|fgh");
    // The quotes pass the text %cmd itself; &indirect then evaluates that text, so the variable's
    // value is inserted.
    EXPECT_EQ(run("insert-string &indirect \"%cmd\""), TRUE);
    EXPECT_EQ(ed_show(), "abcdeforward-character|fgh");
}

TEST_F(CommandLine, NamedCommandFromALine)
{
    mlerase();
    // An undefined variable fails before any name is looked up, so no message appears, unlike the
    // unknown name below.
    EXPECT_EQ(run("execute-named-command %nosuchvariable"), FALSE);
    EXPECT_EQ(ed_message(), "");
    EXPECT_EQ(run("execute-named-command nosuchcommand"), FALSE);
    EXPECT_EQ(ed_message(), "[No such function]");
    ed_load("|abc");
    EXPECT_EQ(run("execute-named-command forward-character"), TRUE);
    EXPECT_EQ(ed_show(), "a|bc");
}

TEST_F(CommandLine, ThroughTheKeyboard)
{
    ed_load("|");
    // The literal is split after \x18 because the digit 2 would otherwise be read as part of the
    // hex escape. The count runs the insertion twice.
    ed_keys(ESC + "\x18" + "2 insert-string \"a b\"\r"); // M-^X
    EXPECT_EQ(ed_show(), "a ba b|");

    // The command named inside the line asks the keyboard for its text.
    ed_load("|");
    // The first return ends the command line, and "ignored" is not used as the text. The keys
    // after it answer the prompt, which the escape ends.
    ed_keys(ESC + "\x18" + "execute-named-command insert-string ignored\rtyped" + ESC);
    EXPECT_EQ(ed_show(), "typed|");

    ed_load("|abc");
    ed_keys(ESC + "xforward-character\r");
    EXPECT_EQ(ed_show(), "a|bc");
    ed_keys(ESC + "xno-such-thing\r");
    EXPECT_EQ(ed_message(), "[No such function]");

    ed_keys(ESC + "\x18" + "no-such-thing\r");
    EXPECT_EQ(ed_message(), "[No such function]");
}

} // namespace
