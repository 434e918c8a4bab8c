/*
 * Checks key notation in both directions, the default bindings and their order, the hooks, and how
 * execkey runs commands and procedures. Notation becomes a code through stock and comes back
 * through cmdstr; getbind then finds the code's entry in keytab. Used entries are packed at the
 * front of keytab and end at the first BIND_EMPTY, which several tests rely on to count them. The
 * hook test passes its findings through two shared variables, which it sets before typing any key.
 */
#include "harness.h"
#include "keys.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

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
// Acts as a user's hook: it counts its runs and spoils lastflag, so that the test can tell whether
// commands are shielded from that.
int count_hook(int, int)
{
    ++hook_calls;
    lastflag = CF_KILL; // a hook must not leak into the next command's view
    return TRUE;
}
// Bound to a key, it records lastflag as a command finds it on entry.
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
    // A code is a character in the low byte with prefix bits above it: M-F is 0x0246, 0x0200 for
    // M- plus 0x46 for F, and ^X^X is 0x0558, 0x0500 for the two prefixes plus 0x58 for X. A
    // lower-case letter after M- or ^X is raised, so M-f reads as the same code and is written
    // back as M-F.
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
        // Each direction is checked against the code itself, so matching mistakes in stock and
        // cmdstr cannot cancel out.
        EXPECT_EQ(stock(c.text), c.code);
        EXPECT_EQ(notation(c.code), c.written ? c.written : c.text);
    }
}

TEST_F(BindTest, DefaultBindingsComeFromTheCommandRows)
{
    int keys = 0;
    for (int i = 0; i < numfunc; ++i)
        for (const DefaultKey& k : names[i].keys) {
            const char* key = k.key;
            // Key slots that a command does not use hold null and are not counted.
            if (!key)
                continue;
            ++keys;
            SCOPED_TRACE(key);
            KeyBinding* kp = getbind(stock(key));
            ASSERT_NE(kp, nullptr);
            EXPECT_EQ(kp->kind, BIND_COMMAND);
            EXPECT_EQ(bind_fn(kp), names[i].function);
        }
    // The count stops at the first empty entry or at NBINDS, whichever comes first. Since every
    // key was found above, a duplicate or an extra entry can only show up as a different total.
    int used = 0;
    while (used < NBINDS && keytab[used].kind != BIND_EMPTY)
        ++used;
    EXPECT_EQ(used, keys); // every key once, and nothing else
    // A key without a binding gives a null pointer, not an empty entry.
    EXPECT_EQ(getbind(KEY_CTLX | KEY_CTRL | 'Q'), nullptr);
}

// The default bindings, in the order the binding table holds them at
// start ("^X " is ^X and a blank).
const struct {
    const char* key;
    // Looked up with fncmatch; a name it does not know drops the row from the comparison instead
    // of failing.
    const char* command;
} default_bindings[] = {
    {"MSm", "mouse-move"}, {"MS^m", "mouse-move"}, {"S-MSm", "mouse-move"}, {"S-MS^m", "mouse-move"},
    {"MSa", "mouse-move-down"}, {"MSb", "mouse-move-up"}, {"MSe", "mouse-region-down"},
    {"MSf", "mouse-region-up"}, {"MS1", "mouse-resize-screen"}, {"^A", "beginning-of-line"},
    {"^B", "backward-character"}, {"^C", "insert-space"}, {"^D", "delete-next-character"},
    {"^E", "end-of-line"}, {"^F", "forward-character"}, {"^G", "abort-command"},
    {"^H", "delete-previous-character"}, {"^I", "handle-tab"}, {"^J", "newline-and-indent"},
    {"^K", "kill-to-end-of-line"}, {"^L", "clear-and-redraw"}, {"^M", "newline"}, {"^N", "next-line"},
    {"^O", "open-line"}, {"^P", "previous-line"}, {"^Q", "quote-character"}, {"^R", "search-reverse"},
    {"^S", "search-forward"}, {"^T", "transpose-characters"}, {"^U", "universal-argument"},
    {"^V", "next-page"}, {"^W", "kill-region"}, {"^X", "ctlx-prefix"}, {"^Y", "yank"},
    {"^Z", "previous-page"}, {"^[", "meta-prefix"}, {"^\\", "search-forward"},
    {"^^", "quote-character"}, {"^_", "undo"}, {"^X^A", "append-file"}, {"^X^B", "list-buffers"},
    {"^X^C", "exit-quelt"}, {"^X^D", "detab-region"}, {"^X^E", "entab-region"}, {"^X^F", "find-file"},
    {"^X^I", "insert-file"}, {"^X^K", "macro-to-key"}, {"^X^L", "case-region-lower"},
    {"^X^M", "delete-mode"}, {"^X^N", "move-window-down"}, {"^X^O", "delete-blank-lines"},
    {"^X^P", "move-window-up"}, {"^X^R", "read-file"}, {"^X^S", "save-file"}, {"^X^T", "trim-region"},
    {"^X^U", "case-region-upper"}, {"^X^V", "view-file"}, {"^X^W", "write-file"},
    {"^X^X", "exchange-point-and-mark"}, {"^X^Z", "shrink-window"}, {"^X^\\", "save-file"},
    {"^X?", "describe-key"}, {"^X!", "shell-command"}, {"^X@", "pipe-command"},
    {"^X#", "filter-buffer"}, {"^X$", "execute-program"}, {"^X=", "buffer-position"},
    {"^X(", "begin-macro"}, {"^X)", "end-macro"}, {"^X<", "narrow-to-region"},
    {"^X>", "widen-from-region"}, {"^X^", "grow-window"}, {"^X ", "remove-mark"},
    {"^X0", "delete-window"}, {"^X1", "delete-other-windows"}, {"^X2", "split-current-window"},
    {"^XA", "set"}, {"^XB", "select-buffer"}, {"^XC", "i-shell"}, {"^XD", "suspend-quelt"},
    {"^XE", "execute-macro"}, {"^XG", "display"}, {"^XK", "delete-buffer"}, {"^XM", "add-mode"},
    {"^XN", "change-file-name"}, {"^XO", "next-window"}, {"^XP", "previous-window"},
    {"^XR", "reverse-incremental-search"}, {"^XS", "incremental-search"}, {"^XU", "list-undos"},
    {"^XW", "resize-window"}, {"^XX", "next-buffer"}, {"^XY", "cycle-ring"}, {"^XZ", "grow-window"},
    {"M-^C", "count-words"}, {"M-^E", "execute-procedure"}, {"M-^F", "goto-matching-fence"},
    {"M-^G", "goto-mark"}, {"M-^H", "delete-previous-word"}, {"M-^K", "unbind-key"},
    {"M-^L", "redraw-display"}, {"M-^M", "delete-global-mode"}, {"M-^N", "name-buffer"},
    {"M-^R", "query-replace-string"}, {"M-^S", "execute-file"}, {"M-^V", "scroll-next-down"},
    {"M-^U", "delete-undos"}, {"M-^W", "kill-paragraph"}, {"M-^X", "execute-command-line"},
    {"M-^Y", "delete-kill-ring"}, {"M-^Z", "scroll-next-up"}, {"M-^\\", "execute-file"},
    {"M- ", "set-mark"}, {"M-?", "help"}, {"M-!", "redraw-display"}, {"M-)", "indent-region"},
    {"M-(", "undent-region"}, {"M-.", "set-mark"}, {"M->", "end-of-file"}, {"M-<", "beginning-of-file"},
    {"M-~", "unmark-buffer"}, {"M-A", "apropos"}, {"M-B", "previous-word"},
    {"M-C", "case-word-capitalize"}, {"M-D", "delete-next-word"}, {"M-E", "set-encryption-key"},
    {"M-F", "next-word"}, {"M-G", "goto-line"}, {"M-K", "bind-to-key"}, {"M-L", "case-word-lower"},
    {"M-M", "add-global-mode"}, {"M-N", "next-paragraph"}, {"M-P", "previous-paragraph"},
    {"M-Q", "fill-paragraph"}, {"M-R", "replace-string"}, {"M-S", "suspend-quelt"},
    {"M-U", "case-word-upper"}, {"M-V", "previous-page"}, {"M-W", "copy-region"},
    {"M-X", "execute-named-command"}, {"M-Y", "yank-pop"}, {"M-Z", "quick-exit"},
    {"A-B", "list-screens"}, {"A-C", "cycle-screens"}, {"A-D", "delete-screen"}, {"A-F", "find-screen"},
    {"A-N", "rename-screen"}, {"A-R", "hunt-backward"}, {"A-S", "hunt-forward"},
    {"FN<", "beginning-of-file"}, {"FNP", "previous-line"}, {"FNZ", "previous-page"},
    {"FNB", "backward-character"}, {"FNL", "redraw-display"}, {"FNF", "forward-character"},
    {"FN>", "end-of-file"}, {"FNN", "next-line"}, {"FNV", "next-page"}, {"FNC", "insert-space"},
    {"FND", "delete-next-character"}, {"FN^B", "previous-word"}, {"FN^F", "next-word"},
    {"FN^Z", "previous-paragraph"}, {"FN^V", "next-paragraph"},
    {"MSp", "mouse-wheel-up"}, {"MSn", "mouse-wheel-down"}, {"^?", "delete-previous-character"},
};

TEST_F(BindTest, DefaultBindingTableInItsOrder)
{
    std::vector<std::pair<int, CommandFn>> expected;
    for (const auto& d : default_bindings) {
        SCOPED_TRACE(d.key);
        const CommandName* cn = fncmatch(d.command);
        if (cn == nullptr)
            continue; // a command that is not there yet binds nothing
        expected.emplace_back(stock(d.key), cn->function);
    }
    // Rows for unknown commands are skipped silently, so the length of the list is checked on its
    // own.
    EXPECT_EQ(std::size(default_bindings), 167u);
    int used = 0;
    while (used < NBINDS && keytab[used].kind != BIND_EMPTY)
        ++used;
    // Fatal on a mismatch, because the loop below indexes expected up to used.
    ASSERT_EQ(used, (int)expected.size());
    for (int i = 0; i < used; ++i) {
        SCOPED_TRACE(notation(expected[(std::size_t)i].first));
        EXPECT_EQ(notation(keytab[i].code), notation(expected[(std::size_t)i].first)) << "entry " << i;
        EXPECT_EQ(keytab[i].kind, BIND_COMMAND);
        // Both functions are turned back into names, so what counts is the function bound, not the
        // spelling of the row's command.
        EXPECT_STREQ(getfname(bind_fn(&keytab[i])), getfname(expected[(std::size_t)i].second));
    }
}

TEST_F(BindTest, HooksStartAsNopButWrap)
{
    EXPECT_EQ(wraphook.kind, BIND_COMMAND);
    EXPECT_EQ(bind_fn(&wraphook), wrapword);
    // These hooks start with a real command that does nothing rather than as BIND_EMPTY.
    for (KeyBinding* hp : {&readhook, &cmdhook, &writehook, &bufhook, &exbhook, &exithook}) {
        EXPECT_EQ(hp->kind, BIND_COMMAND);
        EXPECT_EQ(bind_fn(hp), nullproc);
    }
}

TEST_F(BindTest, ExecutingACommandMarksAnUndoBoundary)
{
    ed_keys("ab");
    // linsert is called directly, with no command around it, so its OP_INSC record is on top.
    // nullproc changes no text, so the OP_CMND record that follows can only come from execkey.
    linsert(1, 'c');
    ASSERT_NE(curbp->undo_head, nullptr);
    EXPECT_EQ(curbp->undo_head->kind, OP_INSC);
    KeyBinding kb{0, BIND_COMMAND, (void*)nullproc};
    EXPECT_EQ(execkey(&kb, FALSE, 1), TRUE);
    EXPECT_EQ(curbp->undo_head->kind, OP_CMND);

    // An empty binding has a null target; execkey must succeed without calling it.
    KeyBinding empty{0, BIND_EMPTY, nullptr};
    EXPECT_EQ(execkey(&empty, FALSE, 1), TRUE);
}

TEST_F(BindTest, CommandHookRunsBeforeEveryKeyAndKeepsLastFlag)
{
    addbind(KEY_CTRL | 'T', BIND_COMMAND, (void*)probe);
    hook_calls = 0;
    // Stays -1 if probe never runs, so the check for 0 below also proves that it did.
    seen_last = -1;
    cmdhook = KeyBinding{0, BIND_COMMAND, (void*)count_hook};
    ed_keys(keys("ab ^T"));
    EXPECT_EQ(hook_calls, 4); // before a, b, ^T and the read that found no key
    EXPECT_EQ(seen_last, 0);  // what the self-insert left, not the hook's CF_KILL
}

TEST_F(BindTest, DestroyedProcedureLosesItsBindings)
{
    Buffer* proc = bfind("[proc]", TRUE, BUF_INVISIBLE);
    Buffer* other = bfind("[other]", TRUE, BUF_INVISIBLE);
    ASSERT_TRUE(proc && other);
    // The default A- bindings all use capitals, so these lower-case codes are new entries at the
    // end of the table.
    int codes[] = {KEY_ALT | 'x', KEY_ALT | 'y', KEY_ALT | 'z', KEY_ALT | 'w'};
    addbind(codes[0], BIND_PROCEDURE, proc);
    addbind(codes[1], BIND_PROCEDURE, other);
    addbind(codes[2], BIND_PROCEDURE, proc);
    addbind(codes[3], BIND_PROCEDURE, proc); // the last entry is one of its own
    int used = 0;
    while (keytab[used].kind != BIND_EMPTY)
        ++used;

    // Of the four new entries x, y, z and w, only y belongs to other. A hole filled from the end
    // would receive w, which must go too, so a moved entry has to be looked at again.
    unbind_buf(proc);
    EXPECT_EQ(getbind(codes[0]), nullptr);
    EXPECT_EQ(getbind(codes[2]), nullptr);
    EXPECT_EQ(getbind(codes[3]), nullptr);
    ASSERT_NE(getbind(codes[1]), nullptr);
    EXPECT_EQ(getbind(codes[1])->target, other);
    // With three entries gone the used part ends three lower. Had 170 been in use, entries 0 to
    // 166 would remain: 167 is empty and 166 still holds a binding.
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
    // A procedure binding has no command name, so the name of its buffer is given.
    KeyBinding kb{0, BIND_PROCEDURE, proc};
    EXPECT_STREQ(getfname(&kb), "[p]");
}

TEST_F(BindTest, ProcedureBindingRunsCountTimes)
{
    Buffer* proc = bfind("[twice]", TRUE, BUF_INVISIBLE);
    ASSERT_NE(proc, nullptr);
    // The procedure is a buffer whose line is a command: one run inserts ab, three runs give
    // ababab, and a count of 0 runs nothing yet still returns TRUE.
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
