/*
 * Ties each command name to the function that carries it out and to its default keys, all in one
 * constant table. Two checks run while compiling: one proves the rows are in strict name order,
 * the other that the default keys use up the slots without gap or clash. The order is what lets
 * the lookup by name use a binary search; the lookup by function scans the rows from the top.
 * Nothing here changes at run time, so the pointers both lookups hand out stay valid for the whole
 * run, and no set-up call is needed first.
 */
#include "command/names.h"

#include <cstring>
#include <string_view>

// The headers of every subsystem that owns commands.
#include "edit/abbrev.h"
#include "command/mouse.h"
#include "edit/word.h"
#include "display/screen.h"
#include "display/window.h"
#include "command/loop.h"
#include "macro/cmdline.h"
#include "macro/exec.h"
#include "macro/vars.h"
#include "macro/eval.h"
#include "command/describe.h"
#include "edit/motion.h"
#include "edit/modes.h"
#include "edit/entry.h"
#include "edit/region.h"
#include "text/line.h"
#include "text/kill.h"
#include "text/undo.h"
#include "text/buffer.h"
#include "command/bufcmd.h"
#include "command/undocmd.h"
#include "edit/yank.h"
#include "file/filecmd.h"
#include "file/crypt.h"
#include "file/recovery_copy.h"
#include "display/display.h"
#include "search/search.h"
#include "search/replace.h"
#include "search/isearch.h"
#include "system/shell.h"
#include "system/tags.h"

// Rows in ascending strcmp order of the name. A command goes in only when
// it does its whole job.
constexpr CommandName names[] = {
    {"abort-command", ctrlg, {{{"^G", 15}}}},
    {"add-abbrev", add_abbrev, {}},
    {"add-global-mode", setgmode, {{{"M-M", 130}}}},
    {"add-mode", setmod, {{{"^XM", 83}}}},
    {"append-file", fileapp, {{{"^X^A", 39}}}},
    {"apropos", apro, {{{"M-A", 121}}}},
    {"back-from-tag-word", backtagword, {}},
    {"backward-character", backchar, {{{"^B", 10}, {"FNB", 152}}}},
    {"begin-macro", ctlxlp, {{{"^X(", 67}}}},
    {"beginning-of-file", gotobob, {{{"M-<", 119}, {"FN<", 149}}}},
    {"beginning-of-line", gotobol, {{{"^A", 9}}}},
    {"bind-to-key", bindtokey, {{{"M-K", 128}}}},
    {"buffer-position", showcpos, {{{"^X=", 66}}}},
    {"case-region-lower", lowerregion, {{{"^X^L", 47}}}},
    {"case-region-upper", upperregion, {{{"^X^U", 55}}}},
    {"case-word-capitalize", capword, {{{"M-C", 123}}}},
    {"case-word-lower", lowerword, {{{"M-L", 129}}}},
    {"case-word-upper", upperword, {{{"M-U", 136}}}},
    {"change-file-name", filename, {{{"^XN", 84}}}},
    {"change-screen-column", new_col_org, {}},
    {"change-screen-row", new_row_org, {}},
    {"change-screen-size", newsize, {}},
    {"change-screen-width", newwidth, {}},
    {"clear-and-redraw", refresh, {{{"^L", 20}}}},
    {"clear-message-line", clrmes, {}},
    {"copy-region", copyregion, {{{"M-W", 138}}}},
    {"count-words", wordcount, {{{"M-^C", 94}}}},
    {"ctlx-prefix", cex, {{{"^X", 32}}}},
    {"cycle-ring", cycle_ring, {{{"^XY", 92}}}},
    {"cycle-screens", cycle_screens, {{{"A-C", 143}}}},
    {"define-abbrevs", def_abbrevs, {}},
    {"delete-abbrev", del_abbrev, {}},
    {"delete-blank-lines", deblank, {{{"^X^O", 50}}}},
    {"delete-buffer", killbuffer, {{{"^XK", 82}}}},
    {"delete-global-mode", delgmode, {{{"M-^M", 101}}}},
    {"delete-kill-ring", clear_ring, {{{"M-^Y", 109}}}},
    {"delete-mode", delmode, {{{"^X^M", 48}}}},
    {"delete-next-character", forwdel, {{{"^D", 12}, {"FND", 159}}}},
    {"delete-next-word", delfword, {{{"M-D", 124}}}},
    {"delete-other-windows", onlywind, {{{"^X1", 74}}}},
    {"delete-previous-character", backdel, {{{"^H", 16}, {"^?", 166}}}},
    {"delete-previous-word", delbword, {{{"M-^H", 98}}}},
    {"delete-screen", delete_screen, {{{"A-D", 144}}}},
    {"delete-undos", undo_delete, {{{"M-^U", 106}}}},
    {"delete-window", delwind, {{{"^X0", 73}}}},
    {"describe-abbrevs", desc_abbrevs, {}},
    {"describe-bindings", desbind, {}},
    {"describe-functions", desfunc, {}},
    {"describe-key", deskey, {{{"^X?", 61}}}},
    {"describe-variables", desvars, {}},
    {"detab-region", detab, {{{"^X^D", 42}}}},
    {"display", dispvar, {{{"^XG", 81}}}},
    {"end-macro", ctlxrp, {{{"^X)", 68}}}},
    {"end-of-file", gotoeob, {{{"M->", 118}, {"FN>", 155}}}},
    {"end-of-line", gotoeol, {{{"^E", 13}}}},
    {"end-of-word", endword, {}},
    {"entab-region", entab, {{{"^X^E", 43}}}},
    {"exchange-point-and-mark", swapmark, {{{"^X^X", 58}}}},
    {"execute-buffer", execbuf, {}},
    {"execute-command-line", execcmd, {{{"M-^X", 108}}}},
    {"execute-file", execfile, {{{"M-^S", 104}, {"M-^\\", 111}}}},
    {"execute-macro", ctlxe, {{{"^XE", 80}}}},
    {"execute-named-command", namedcmd, {{{"M-X", 139}}}},
    {"execute-procedure", execproc, {{{"M-^E", 95}}}},
    {"execute-program", execprg, {{{"^X$", 65}}}},
    {"exit-quelt", quit, {{{"^X^C", 41}}}},
    {"fill-paragraph", fillpara, {{{"M-Q", 133}}}},
    {"filter-buffer", filter, {{{"^X#", 64}}}},
    {"find-file", filefind, {{{"^X^F", 44}}}},
    {"find-screen", find_screen, {{{"A-F", 145}}}},
    {"forward-character", forwchar, {{{"^F", 14}, {"FNF", 154}}}},
    {"global", global_var, {}},
    {"goto-line", gotoline, {{{"M-G", 127}}}},
    {"goto-mark", gotomark, {{{"M-^G", 97}}}},
    {"goto-matching-fence", getfence, {{{"M-^F", 96}}}},
    {"grow-window", enlargewind, {{{"^X^", 71}, {"^XZ", 93}}}},
    {"handle-tab", tab, {{{"^I", 17}}}},
    {"help", help, {{{"M-?", 113}}}},
    {"hunt-backward", backhunt, {{{"A-R", 147}}}},
    {"hunt-forward", forwhunt, {{{"A-S", 148}}}},
    {"i-shell", spawncli, {{{"^XC", 78}}}},
    {"incremental-search", fisearch, {{{"^XS", 88}}}},
    {"indent-region", indent_region, {{{"M-)", 115}}}},
    {"insert-abbrevs", ins_abbrevs, {}},
    {"insert-file", insfile, {{{"^X^I", 45}}}},
    {"insert-space", insspace, {{{"^C", 11}, {"FNC", 158}}}},
    {"insert-string", istring, {}},
    {"kill-abbrevs", kill_abbrevs, {}},
    {"kill-paragraph", killpara, {{{"M-^W", 107}}}},
    {"kill-region", killregion, {{{"^W", 31}}}},
    {"kill-to-end-of-line", killtext, {{{"^K", 19}}}},
    {"list-buffers", listbuffers, {{{"^X^B", 40}}}},
    {"list-screens", list_screens, {{{"A-B", 142}}}},
    {"list-undos", undo_list, {{{"^XU", 89}}}},
    {"local", local_var, {}},
    {"macro-to-key", macrotokey, {{{"^X^K", 46}}}},
    {"meta-prefix", meta, {{{"^[", 35}}}},
    {"mouse-move", mmove, {{{"MSm", 0}, {"MS^m", 1}, {"S-MSm", 2}, {"S-MS^m", 3}}}},
    {"mouse-move-down", movemd, {{{"MSa", 4}}}},
    {"mouse-move-up", movemu, {{{"MSb", 5}}}},
    {"mouse-region-down", mregdown, {{{"MSe", 6}}}},
    {"mouse-region-up", mregup, {{{"MSf", 7}}}},
    {"mouse-resize-screen", resizm, {{{"MS1", 8}}}},
    {"mouse-wheel-down", mwheeldown, {{{"MSn", 165}}}},
    {"mouse-wheel-up", mwheelup, {{{"MSp", 164}}}},
    {"move-window-down", mvdnwind, {{{"^X^N", 49}}}},
    {"move-window-up", mvupwind, {{{"^X^P", 51}}}},
    {"name-buffer", namebuffer, {{{"M-^N", 102}}}},
    {"narrow-to-region", narrow, {{{"^X<", 69}}}},
    {"newline", newline, {{{"^M", 21}}}},
    {"newline-and-indent", indent, {{{"^J", 18}}}},
    {"next-buffer", nextbuffer, {{{"^XX", 91}}}},
    {"next-line", forwline, {{{"^N", 22}, {"FNN", 156}}}},
    {"next-page", forwpage, {{{"^V", 30}, {"FNV", 157}}}},
    {"next-paragraph", gotoeop, {{{"M-N", 131}, {"FN^V", 163}}}},
    {"next-window", nextwind, {{{"^XO", 85}}}},
    {"next-word", forwword, {{{"M-F", 126}, {"FN^F", 161}}}},
    {"nop", nullproc, {}},
    {"open-line", openline, {{{"^O", 23}}}},
    {"overwrite-string", ovstring, {}},
    {"pipe-command", pipecmd, {{{"^X@", 63}}}},
    {"pop-buffer", popbuffer, {}},
    {"previous-line", backline, {{{"^P", 24}, {"FNP", 150}}}},
    {"previous-page", backpage, {{{"^Z", 34}, {"M-V", 137}, {"FNZ", 151}}}},
    {"previous-paragraph", gotobop, {{{"M-P", 132}, {"FN^Z", 162}}}},
    {"previous-window", prevwind, {{{"^XP", 86}}}},
    {"previous-word", backword, {{{"M-B", 122}, {"FN^B", 160}}}},
    {"print", writemsg, {}},
    {"query-replace-string", qreplace, {{{"M-^R", 103}}}},
    {"quick-exit", quickexit, {{{"M-Z", 141}}}},
    {"quote-character", quote, {{{"^Q", 25}, {"^^", 37}}}},
    {"re-tag-word", retagword, {}},
    {"read-file", fileread, {{{"^X^R", 52}}}},
    {"recover-file", recoverfile, {}},
    {"redraw-display", reposition, {{{"M-^L", 100}, {"M-!", 114}, {"FNL", 153}}}},
    {"remove-mark", remmark, {{{"^X ", 72}}}},
    {"rename-screen", rename_screen, {{{"A-N", 146}}}},
    {"replace-string", sreplace, {{{"M-R", 134}}}},
    {"resize-window", resize, {{{"^XW", 90}}}},
    {"restore-window", restwnd, {}},
    {"reverse-incremental-search", risearch, {{{"^XR", 87}}}},
    {"run", execproc, {}},
    {"save-file", filesave, {{{"^X^S", 53}, {"^X^\\", 60}}}},
    {"save-window", savewnd, {}},
    {"scroll-next-down", nextdown, {{{"M-^V", 105}}}},
    {"scroll-next-up", nextup, {{{"M-^Z", 110}}}},
    {"search-forward", forwsearch, {{{"^S", 27}, {"^\\", 36}}}},
    {"search-reverse", backsearch, {{{"^R", 26}}}},
    {"select-buffer", usebuffer, {{{"^XB", 77}}}},
    {"set", setvar, {{{"^XA", 76}}}},
    {"set-encryption-key", setekey, {{{"M-E", 125}}}},
    {"set-mark", setmark, {{{"M- ", 112}, {"M-.", 117}}}},
    {"shell-command", spawn, {{{"^X!", 62}}}},
    {"show-files", showfiles, {}},
    {"shrink-window", shrinkwind, {{{"^X^Z", 59}}}},
    {"source", execfile, {}},
    {"split-current-window", splitwind, {{{"^X2", 75}}}},
    {"store-procedure", storeproc, {}},
    {"suspend-quelt", bktoshell, {{{"^XD", 79}, {"M-S", 135}}}},
    {"tag-word", tagword, {}},
    {"transpose-characters", twiddle, {{{"^T", 28}}}},
    {"trim-region", trim, {{{"^X^T", 54}}}},
    {"unbind-key", unbindkey, {{{"M-^K", 99}}}},
    {"undent-region", undent_region, {{{"M-(", 116}}}},
    {"undo", undo, {{{"^_", 38}}}},
    {"universal-argument", unarg, {{{"^U", 29}}}},
    {"unmark-buffer", unmark, {{{"M-~", 120}}}},
    {"update-screen", upscreen, {}},
    {"view-file", viewfile, {{{"^X^V", 56}}}},
    {"widen-from-region", widen, {{{"^X>", 70}}}},
    {"wrap-word", wrapword, {}},
    {"write-file", filewrite, {{{"^X^W", 57}}}},
    {"write-message", writemsg, {}},
    {"yank", yank, {{{"^Y", 33}}}},
    {"yank-pop", yank_pop, {{{"M-Y", 140}}}},
    {"", nullptr, {}},
};

// Leaves out the last row, whose function is null, so that neither the checks nor the lookups
// treat it as a command. With 175 commands the array has 176 rows. If that last row were dropped
// without changing the subtraction, the final real command, yank-pop, could no longer be found.
// The cast keeps comparisons with the int indexes signed.
constexpr int numfunc = (int)std::size(names) - 1;

// Compares through string_view because strcmp cannot be relied on in a constant expression. Both
// order characters as unsigned char and put a prefix first, so "newline" comes before
// "newline-and-indent" in either, and the order proven here is the one fncmatch searches by.
static constexpr bool sorted()
{
    // Starts at 1 so that row i - 1 exists. Neighbours are enough, since the order carries over
    // from pair to pair. The test is a strict "less than", so a name entered twice fails just as a
    // misplaced one does.
    for (int i = 1; i < numfunc; ++i)
        if (!(std::string_view(names[i - 1].name) < std::string_view(names[i].name)))
            return false;
    return true;
}
// A new command has to be inserted at its sorted place, not appended; otherwise the build stops
// here instead of fncmatch missing names at run time.
static_assert(sorted(), "command rows must be sorted by name");

// Every default key takes its own slot, and together they fill the first
// NDEFKEYS slots of the binding table.
static constexpr bool slots_fill_the_table()
{
    // One mark per slot, all false at the start; the initializer is also what lets the array be
    // read during constant evaluation.
    bool seen[NDEFKEYS] = {};
    int count = 0;
    for (int i = 0; i < numfunc; ++i)
        for (const DefaultKey& k : names[i].keys) {
            // A row may have fewer keys than it has room for, or none, as with add-abbrev. The
            // entries left over have a null key and must not claim a slot or be counted.
            if (!k.key)
                continue;
            // The range is tested before the slot is used as an index. A slot met a second time
            // fails at once: were "^A" given 10 instead of 9, it would clash with "^B" of
            // backward-character, which sits in an earlier row.
            if (k.slot < 0 || k.slot >= NDEFKEYS || seen[k.slot])
                return false;
            seen[k.slot] = true;
            ++count;
        }
    // Each key counted took a different slot within the range, so reaching NDEFKEYS means that no
    // slot is left over. The highest slot in the rows is 166, for "^?", which makes 167 keys in
    // slots 0 to 166.
    return count == NDEFKEYS;
}
// Adding a default key means giving it the next free slot and raising NDEFKEYS by one. Removing
// one leaves a gap, so another key has to move into its slot before NDEFKEYS is lowered.
static_assert(slots_fill_the_table(), "default key slots must be 0 to NDEFKEYS - 1, each once");

// Finds a row by its exact name, case included; an abbreviation such as "exec" matches nothing.
// The name must not be null, since it goes straight to strcmp. The result points into the table
// itself, so the caller does not own it.
const CommandName* fncmatch(const char* name)
{
    // Both ends are inclusive, which is why the loop also runs when they are equal: the one row
    // left still has to be compared.
    int lo = 0, hi = numfunc - 1;
    while (lo <= hi) {
        // Looking for "undo" goes through rows 87 (kill-abbrevs), 131 (re-tag-word) and 153
        // (show-files), moving the lower end up each time, and hits row 164 on the fourth try.
        // With 175 rows no search takes more than eight.
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name, names[mid].name);
        if (c == 0)
            return &names[mid];
        // The row just compared is excluded from both halves, so the range shrinks on every pass
        // and the loop must end.
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// The reverse of fncmatch. The rows are not ordered by function, so this is a linear scan. Where
// several names share a function the first row wins: execproc gives "execute-procedure", not
// "run", and writemsg gives "print", not "write-message".
const char* getfname(CommandFn fn)
{
    for (int i = 0; i < numfunc; ++i)
        if (names[i].function == fn)
            return names[i].name;
    // Reached for a function that no row lists, and for a null one, because the row with the null
    // function lies beyond numfunc. Callers have to be ready for null before using the name.
    return nullptr;
}
