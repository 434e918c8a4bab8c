// Binding, unbinding and describing keys; the binding list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "command/bind.h"
#include "command/describe.h"
#include "macro/startup.h"
#include "display/memterm.h"
#include "display/mlwrite.h"
#include "macro/cmdline.h"
#include "harness.h"
#include "keys.h"
#include "text/buffer.h"

// Counts entries up to the first empty one, which is right only while the table has no gaps.
// Unbinding keeps it so by moving the last entry into the freed slot.
static int bound_count()
{
    int n = 0;
    // The bound is tested first, so a table without an empty entry is not read past its end.
    while (n < NBINDS && keytab[n].kind != BIND_EMPTY)
        ++n;
    return n;
}

static std::string binding_list() { return ed_buffer_text("Binding list"); }

TEST_F(EditorTest, DescribeKeyNamesTheCommand)
{
    ed_keys(keys("^X? ^F"));
    EXPECT_NE(ed_message().find("^F forward-character"), std::string::npos) << ed_message();
    // Row 23 is the message line of the 24-row test terminal, so the text is checked on the screen
    // as well as in the message.
    EXPECT_NE(memterm_row(23).find("^F forward-character"), std::string::npos) << memterm_row(23);
    ed_keys(keys("^X? ^X^]")); // ^X? ^X^]: nothing there
    EXPECT_NE(ed_message().find("Not Bound"), std::string::npos) << ed_message();
}

TEST_F(EditorTest, BindToKeyReplacesInPlaceAndUnbindMovesTheLast)
{
    int before = bound_count();
    // M-K backward-character, then the key ^F: ^F now moves back.
    ed_keys(keys("M-k backward-character ^M ^F"));
    // ^F already had an entry, which is overwritten, so the count stays the same.
    EXPECT_EQ(bound_count(), before);
    ed_load("ab|c");
    ed_keys(keys("^F"));
    EXPECT_EQ(ed_show(), "a|bc");

    // Unbinding a key in the middle: the last entry takes its place.
    KeyBinding last = keytab[before - 1];
    KeyBinding* kp = getbind(stock("^F"));
    ASSERT_NE(kp, nullptr);
    // The slot number is kept because the entry kp points to will hold another key after the
    // unbinding.
    int slot = (int)(kp - keytab);
    ed_keys(keys("M-^K ^F"));
    EXPECT_EQ(getbind(stock("^F")), nullptr);
    EXPECT_EQ(bound_count(), before - 1);
    // With n entries, the one at n - 1 now stands in the freed slot and the count is n - 1. The
    // other entries keep their places.
    EXPECT_EQ(keytab[slot].code, last.code);
    // The key has no binding any more, so a second try only reports that.
    ed_keys(keys("M-^K ^F"));
    EXPECT_EQ(ed_message(), "[Key not bound]");
}

TEST_F(EditorTest, BindingTableHoldsAtMost299Keys)
{
    CommandFn fn = getbind(stock("^F")) ? bind_fn(getbind(stock("^F"))) : nullptr;
    ASSERT_NE(fn, nullptr);
    int code = KEY_SPEC | KEY_ALT;
    // The loop watches the table's count and not c, since a code already bound would be replaced
    // without adding an entry. The low eight bits of c give the key, and from 256 on KEY_SHIFT is
    // added, so c = 0 and c = 256 make different codes. It stops at NBINDS - 1, leaving one slot
    // empty as the end of the table.
    for (int c = 0; bound_count() < NBINDS - 1; ++c)
        ASSERT_EQ(addbind(code | (c & 0xff) | (c >= 256 ? KEY_SHIFT : 0), BIND_COMMAND, (void*)fn), TRUE);
    // This key has no entry yet, so it would need a new slot and is refused.
    EXPECT_EQ(addbind(stock("FN^Q"), BIND_COMMAND, (void*)fn), FALSE);
    EXPECT_EQ(ed_message(), "Binding table FULL!");
    // Replacing an existing binding still works when the table is full.
    EXPECT_EQ(addbind(stock("^F"), BIND_COMMAND, (void*)fn), TRUE);
}

TEST_F(EditorTest, AbortKeyCanBeMoved)
{
    ed_keys(keys("M-k abort-command ^M ^C")); // ^C becomes the abort key
    EXPECT_EQ(abortc, stock("^C"));
    // Binding abort-command to a new key takes the old one away. Other commands may keep several
    // keys, as forward-character does with ^F and FNF.
    EXPECT_EQ(getbind(stock("^G")), nullptr);
}

TEST_F(EditorTest, HooksAreSetByName)
{
    EXPECT_EQ(set_key(&cmdhook, "forward-character"), TRUE);
    EXPECT_EQ(cmdhook.kind, BIND_COMMAND);
    // An unknown name must leave the hook as it was, which the kind checked below confirms. An
    // empty name, in contrast, is valid and clears the hook.
    EXPECT_EQ(set_key(&cmdhook, "no-such-thing"), FALSE);
    EXPECT_EQ(ed_message(), "[No such function]");
    EXPECT_EQ(cmdhook.kind, BIND_COMMAND);
    EXPECT_EQ(set_key(&cmdhook, ""), TRUE);
    EXPECT_EQ(cmdhook.kind, BIND_EMPTY);
    set_key(&cmdhook, "nop");
}

TEST_F(EditorTest, BindingListPutsKeysInColumn25)
{
    ed_keys(keys("M-x describe-bindings ^M"));
    std::string list = binding_list();
    // The name has 17 characters and is padded with 8 blanks to reach column 25. A further key of
    // the same command gets a line of its own, with 25 blanks in place of the name.
    EXPECT_NE(list.find("forward-character        ^F\n                         FNF\n"), std::string::npos) << list;
    // The system buffers show up in the procedure part without keys.
    EXPECT_NE(list.find("\n\n[Buffers]\n"), std::string::npos) << list;
}

TEST_F(EditorTest, AproposFiltersByName)
{
    ed_keys(keys("M-a character ^M"));
    std::string list = binding_list();
    EXPECT_NE(list.find("forward-character        ^F\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("next-line"), std::string::npos) << list;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t nl = list.find('\n', at);
        std::string line = list.substr(at, nl - at);
        // The name ends at the first blank. A line that only holds a further key begins with
        // blanks, so its name is empty and it is skipped.
        std::string name = line.substr(0, line.find(' '));
        if (!name.empty()) {
            EXPECT_NE(name.find("character"), std::string::npos) << line;
        }
        at = nl + 1;
    }
}

TEST_F(EditorTest, UnbindingMovesTheLastDefaultKeyIntoTheFreedPlace)
{
    // ^? is the last default entry; unbinding ^D, which comes before ^H,
    // puts ^? ahead of ^H. A 25-character name is followed directly by its key.
    ed_keys(keys("M-x describe-bindings ^M"));
    EXPECT_NE(binding_list().find("\ndelete-previous-character^H\n                         ^?\n"),
              std::string::npos)
        << binding_list();
    ed_keys(keys("M-^K ^D"));
    // The list is a buffer filled when the command runs, so it must be made again to show the
    // change.
    ed_keys(keys("M-x describe-bindings ^M"));
    EXPECT_NE(binding_list().find("\ndelete-previous-character^?\n                         ^H\n"),
              std::string::npos)
        << binding_list();
    // Only ^D was unbound; the command keeps its other key, which moves up beside the name.
    EXPECT_NE(binding_list().find("\ndelete-next-character    FND\n"), std::string::npos) << binding_list();
}

TEST_F(EditorTest, AbortAtTheBindToKeyPromptIsAnAbort)
{
    // The keys are queued and the binder is called directly, so its return value can be checked:
    // ABORT for ^G at the prompt, FALSE for a name that does not exist.
    memterm_keys(keys("desc ^G"));
    EXPECT_EQ(bindtokey(FALSE, 1), ABORT);
    EXPECT_EQ(ed_message(), "[Aborted]");
    memterm_keys(keys("no-such ^M"));
    EXPECT_EQ(bindtokey(FALSE, 1), FALSE);
    EXPECT_EQ(ed_message(), "[No such function]");
}

// Every control sequence no entry names arrives as the same code: binding
// it would bind them all, so both binders refuse it and bind nothing.
TEST_F(EditorTest, AnUnknownSequenceIsRefusedByBothBinders)
{
    // The macro buffer must exist, or macro-to-key would fail on the name before it came to the
    // key.
    ASSERT_NE(bfind("[m]", TRUE, 0), nullptr);
    // Set by hand because the test queues the finished code and no real sequence is decoded. The
    // refusal message shows this text, with the escape byte as ^[.
    unknown_seq = "\033[99;7~";
    int before = bound_count();
    struct Case {
        const char* name;
        int (*binder)(int, int);
        const char* typed;
    };
    for (const Case& c : {Case{"bind-to-key", bindtokey, "next-word ^M"},
                          Case{"macro-to-key", macrotokey, "m ^M"}}) {
        SCOPED_TRACE(c.name);
        memterm_keys(keys(c.typed));
        // Queued behind the typed name, so it arrives as the key to be bound.
        memterm_code(KEY_UNKNOWN);
        EXPECT_EQ(c.binder(FALSE, 1), FALSE);
        EXPECT_EQ(ed_message(), "[Unknown key sequence ^[[99;7~ cannot be bound]");
        EXPECT_EQ(getbind(KEY_UNKNOWN), nullptr);
        EXPECT_EQ(bound_count(), before);
    }
    // A known key is bound as before.
    memterm_keys(keys("m ^M ^X^]"));
    EXPECT_EQ(macrotokey(FALSE, 1), TRUE);
    ASSERT_NE(getbind(stock("^X^]")), nullptr);
    // The command was given "m" and the binding names the buffer "[m]": the brackets are added on
    // the way.
    EXPECT_STREQ(getfname(getbind(stock("^X^]"))), "[m]");
}

TEST_F(EditorTest, BindToKeyFromACommandLineWritesNothing)
{
    // Clears any earlier message, so that an empty message line below speaks for docmd alone.
    mlerase();
    EXPECT_EQ(docmd("bind-to-key backward-character ^F"), TRUE);
    EXPECT_EQ(ed_message(), "");
    ed_load("ab|c");
    ed_keys(keys("^F"));
    EXPECT_EQ(ed_show(), "a|bc");
}

TEST_F(EditorTest, HelpShowsTheHelpFileInAWindowOfItsOwn)
{
    // mkdtemp replaces the six X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/qhelpXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    char buf[4096];
    // The working directory belongs to the whole process, so it is noted here and restored at the
    // end for the tests that follow.
    std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
    ASSERT_EQ(chdir(dir.c_str()), 0);

    // Where a help file is found elsewhere on the machine, the failing case cannot be produced and
    // is left out.
    if (flook("quelt.hlp", FALSE) == nullptr) { // none installed on this machine
        EXPECT_EQ(help(FALSE, 1), FALSE);
        EXPECT_EQ(ed_message(), "[Help file is not online]");
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before help reads it.
    std::ofstream("quelt.hlp") << "how to get help\n";
    Buffer* mine = curbp;
    ASSERT_EQ(help(FALSE, 1), TRUE);
    Buffer* hb = bfind("quelt.hlp", FALSE, 0);
    ASSERT_NE(hb, nullptr);
    EXPECT_EQ(curbp, hb);
    EXPECT_TRUE(hb->modes & MDVIEW);
    EXPECT_TRUE(hb->flags & BUF_INVISIBLE);
    EXPECT_EQ(mine->window_count, 1) << "the help has a window of its own";
    EXPECT_EQ(ed_show(), "|how to get help");

    // Asked again, the help buffer that exists is shown, not read anew.
    unlink("quelt.hlp");
    ASSERT_EQ(help(FALSE, 1), TRUE);
    EXPECT_EQ(curbp, hb);
    // The window from the first call still shows the buffer, and the second call adds another.
    EXPECT_EQ(hb->window_count, 2);

    // The process leaves the directory before it is removed. rmdir takes only an empty one, which
    // it is since the help file was unlinked.
    EXPECT_EQ(chdir(cwd.c_str()), 0);
    rmdir(dir.c_str());
}
