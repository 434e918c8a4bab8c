#include "harness.h"

#include <string>

#include "command/bind.h"
#include "command/describe.h"
#include "command/loop.h"
#include "command/names.h"
#include "edit/word.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/undo.h"

namespace {

int hook_calls, seen_last;
int count_hook(int, int)
{
    ++hook_calls;
    lastflag = CF_KILL; // a hook must not leak into the next command's view
    return TRUE;
}
int probe(int, int)
{
    seen_last = lastflag;
    return TRUE;
}

std::string notation(int code)
{
    char out[16];
    cmdstr(code, out);
    return out;
}

} // namespace

using BindTest = EditorTest;

TEST_F(BindTest, KeyNotationRoundTrips)
{
    struct Case {
        const char* text;
        int code;
        const char* written; // null: written as read
    } cases[] = {
        {"^@", KEY_CTRL | ' ', nullptr},
        {"M-^@", KEY_META | KEY_CTRL | ' ', "M-^ "},
        {"^F", 0x0146, nullptr},
        {"M-f", 0x0246, "M-F"},
        {"M-F", 0x0246, nullptr},
        {"^X", 0x0158, nullptr},
        {"^X^X", 0x0558, nullptr},
        {"^Xe", KEY_CTLX | 'E', "^XE"},
        {"^X ", KEY_CTLX | ' ', nullptr},
        {"FNF", 0x0846, nullptr},
        {"FN^B", KEY_SPEC | KEY_CTRL | 'B', nullptr},
        {"FNf", KEY_SPEC | 'f', nullptr}, // function keys keep their case
        {"S-MSm", KEY_SHIFT | KEY_MOUSE | 'm', nullptr},
        {"A-b", KEY_ALT | 'b', nullptr},
        {"^a", KEY_CTRL | 'a', nullptr}, // control alone is not upper-cased
        {"^?", 0x013F, nullptr},
        {"\x01", 0x0141, "^A"}, // a literal control character
        {"^", '^', nullptr},
        {"abc", 'a', "a"}, // characters after the first are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stock(c.text), c.code);
        EXPECT_EQ(notation(c.code), c.written ? c.written : c.text);
    }
}

TEST_F(BindTest, DefaultBindingsComeFromTheCommandRows)
{
    int keys = 0;
    for (int i = 0; i < numfunc; ++i)
        for (const char* key : names[i].keys) {
            if (!key)
                continue;
            ++keys;
            SCOPED_TRACE(key);
            KeyBinding* kp = getbind(stock(key));
            ASSERT_NE(kp, nullptr);
            EXPECT_EQ(kp->kind, BIND_COMMAND);
            EXPECT_EQ(bind_fn(kp), names[i].function);
        }
    int used = 0;
    while (used < NBINDS && keytab[used].kind != BIND_EMPTY)
        ++used;
    EXPECT_EQ(used, keys); // every key once, and nothing else
    EXPECT_EQ(getbind(KEY_CTLX | KEY_CTRL | 'Q'), nullptr);
}

TEST_F(BindTest, HooksStartAsNopButWrap)
{
    EXPECT_EQ(wraphook.kind, BIND_COMMAND);
    EXPECT_EQ(bind_fn(&wraphook), wrapword);
    for (KeyBinding* hp : {&readhook, &cmdhook, &writehook, &bufhook, &exbhook, &exithook}) {
        EXPECT_EQ(hp->kind, BIND_COMMAND);
        EXPECT_EQ(bind_fn(hp), nullproc);
    }
}

TEST_F(BindTest, ExecutingACommandMarksAnUndoBoundary)
{
    ed_keys("ab");
    linsert(1, 'c');
    ASSERT_NE(curbp->undo_head, nullptr);
    EXPECT_EQ(curbp->undo_head->kind, OP_INSC);
    KeyBinding kb{0, BIND_COMMAND, (void*)nullproc};
    EXPECT_EQ(execkey(&kb, FALSE, 1), TRUE);
    EXPECT_EQ(curbp->undo_head->kind, OP_CMND);

    KeyBinding empty{0, BIND_EMPTY, nullptr};
    EXPECT_EQ(execkey(&empty, FALSE, 1), TRUE);
}

TEST_F(BindTest, CommandHookRunsBeforeEveryKeyAndKeepsLastFlag)
{
    addbind(KEY_CTRL | 'T', BIND_COMMAND, (void*)probe);
    hook_calls = 0;
    seen_last = -1;
    cmdhook = KeyBinding{0, BIND_COMMAND, (void*)count_hook};
    ed_keys("ab\x14");
    EXPECT_EQ(hook_calls, 4); // before a, b, ^T and the read that found no key
    EXPECT_EQ(seen_last, 0);  // what the self-insert left, not the hook's CF_KILL
}

TEST_F(BindTest, DestroyedProcedureLosesItsBindings)
{
    Buffer* proc = bfind("[proc]", TRUE, BUF_INVISIBLE);
    Buffer* other = bfind("[other]", TRUE, BUF_INVISIBLE);
    ASSERT_TRUE(proc && other);
    int codes[] = {KEY_ALT | 'x', KEY_ALT | 'y', KEY_ALT | 'z', KEY_ALT | 'w'};
    addbind(codes[0], BIND_PROCEDURE, proc);
    addbind(codes[1], BIND_PROCEDURE, other);
    addbind(codes[2], BIND_PROCEDURE, proc);
    addbind(codes[3], BIND_PROCEDURE, proc); // the last entry is one of its own
    int used = 0;
    while (keytab[used].kind != BIND_EMPTY)
        ++used;

    unbind_buf(proc);
    EXPECT_EQ(getbind(codes[0]), nullptr);
    EXPECT_EQ(getbind(codes[2]), nullptr);
    EXPECT_EQ(getbind(codes[3]), nullptr);
    ASSERT_NE(getbind(codes[1]), nullptr);
    EXPECT_EQ(getbind(codes[1])->target, other);
    EXPECT_EQ(keytab[used - 3].kind, BIND_EMPTY);
    EXPECT_NE(keytab[used - 4].kind, BIND_EMPTY);
    EXPECT_NE(getbind(KEY_CTRL | 'F'), nullptr);
}

TEST_F(BindTest, NamesOfBindings)
{
    EXPECT_STREQ(getfname(getbind(KEY_CTRL | 'F')), "forward-character");
    EXPECT_STREQ(transbind("^X^C"), "exit-quelt");
    EXPECT_STREQ(transbind("^X^Q"), "ERROR");
    Buffer* proc = bfind("[p]", TRUE, BUF_INVISIBLE);
    KeyBinding kb{0, BIND_PROCEDURE, proc};
    EXPECT_STREQ(getfname(&kb), "[p]");
}

TEST_F(BindTest, ProcedureBindingRunsCountTimes)
{
    Buffer* proc = bfind("[twice]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(proc, nullptr);
    ASSERT_EQ(addline(proc, "insert-string ab"), TRUE);
    KeyBinding kb{0, BIND_PROCEDURE, proc};
    struct Case {
        int n;
        const char* after;
    } cases[] = {{1, "ab|"}, {3, "ababab|"}, {0, "|"}};
    for (const Case& c : cases) {
        ed_load("");
        EXPECT_EQ(execkey(&kb, FALSE, c.n), TRUE);
        EXPECT_EQ(ed_show(), c.after) << c.n;
    }
}
