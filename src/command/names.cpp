#include "command/names.h"

#include <cstring>
#include <string_view>

// The headers of every subsystem that owns commands.
#include "edit/abbrev.h"
#include "display/mouse.h"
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
#include "file/filecmd.h"
#include "file/crypt.h"
#include "display/display.h"
#include "search/search.h"
#include "search/replace.h"
#include "search/isearch.h"
#include "system/shell.h"
#include "system/tags.h"

// Rows in ascending strcmp order of the name. A command goes in only when
// it does its whole job.
constexpr CommandName names[] = {
    {"abort-command", ctrlg, {"^G"}},
    {"add-abbrev", add_abbrev, {}},
    {"add-global-mode", setgmode, {"M-M"}},
    {"add-mode", setmod, {"^XM"}},
    {"append-file", fileapp, {"^X^A"}},
    {"apropos", apro, {"M-A"}},
    {"back-from-tag-word", backtagword, {}},
    {"backward-character", backchar, {"^B", "FNB"}},
    {"begin-macro", ctlxlp, {"^X("}},
    {"beginning-of-file", gotobob, {"M-<", "FN<"}},
    {"beginning-of-line", gotobol, {"^A"}},
    {"bind-to-key", bindtokey, {"M-K"}},
    {"buffer-position", showcpos, {"^X="}},
    {"case-region-lower", lowerregion, {"^X^L"}},
    {"case-region-upper", upperregion, {"^X^U"}},
    {"case-word-capitalize", capword, {"M-C"}},
    {"case-word-lower", lowerword, {"M-L"}},
    {"case-word-upper", upperword, {"M-U"}},
    {"change-file-name", filename, {"^XN"}},
    {"change-screen-column", new_col_org, {}},
    {"change-screen-row", new_row_org, {}},
    {"change-screen-size", newsize, {}},
    {"change-screen-width", newwidth, {}},
    {"clear-and-redraw", refresh, {"^L"}},
    {"clear-message-line", clrmes, {}},
    {"copy-region", copyregion, {"M-W"}},
    {"count-words", wordcount, {"M-^C"}},
    {"ctlx-prefix", cex, {"^X"}},
    {"cycle-ring", cycle_ring, {"^XY"}},
    {"cycle-screens", cycle_screens, {"A-C"}},
    {"define-abbrevs", def_abbrevs, {}},
    {"delete-abbrev", del_abbrev, {}},
    {"delete-blank-lines", deblank, {"^X^O"}},
    {"delete-buffer", killbuffer, {"^XK"}},
    {"delete-global-mode", delgmode, {"M-^M"}},
    {"delete-kill-ring", clear_ring, {"M-^Y"}},
    {"delete-mode", delmode, {"^X^M"}},
    {"delete-next-character", forwdel, {"^D", "FND"}},
    {"delete-next-word", delfword, {"M-D"}},
    {"delete-other-windows", onlywind, {"^X1"}},
    {"delete-previous-character", backdel, {"^H", "^?"}},
    {"delete-previous-word", delbword, {"M-^H"}},
    {"delete-screen", delete_screen, {"A-D"}},
    {"delete-undos", undo_delete, {"M-^U"}},
    {"delete-window", delwind, {"^X0"}},
    {"describe-abbrevs", desc_abbrevs, {}},
    {"describe-bindings", desbind, {}},
    {"describe-functions", desfunc, {}},
    {"describe-key", deskey, {"^X?"}},
    {"describe-variables", desvars, {}},
    {"detab-region", detab, {"^X^D"}},
    {"display", dispvar, {"^XG"}},
    {"end-macro", ctlxrp, {"^X)"}},
    {"end-of-file", gotoeob, {"M->", "FN>"}},
    {"end-of-line", gotoeol, {"^E"}},
    {"end-of-word", endword, {}},
    {"entab-region", entab, {"^X^E"}},
    {"exchange-point-and-mark", swapmark, {"^X^X"}},
    {"execute-buffer", execbuf, {}},
    {"execute-command-line", execcmd, {"M-^X"}},
    {"execute-file", execfile, {"M-^S", "M-^\\"}},
    {"execute-macro", ctlxe, {"^XE"}},
    {"execute-named-command", namedcmd, {"M-X"}},
    {"execute-procedure", execproc, {"M-^E"}},
    {"execute-program", execprg, {"^X$"}},
    {"exit-quelt", quit, {"^X^C"}},
    {"fill-paragraph", fillpara, {"M-Q"}},
    {"filter-buffer", filter, {"^X#"}},
    {"find-file", filefind, {"^X^F"}},
    {"find-screen", find_screen, {"A-F"}},
    {"forward-character", forwchar, {"^F", "FNF"}},
    {"global", global_var, {}},
    {"goto-line", gotoline, {"M-G"}},
    {"goto-mark", gotomark, {"M-^G"}},
    {"goto-matching-fence", getfence, {"M-^F"}},
    {"grow-window", enlargewind, {"^X^", "^XZ"}},
    {"handle-tab", tab, {"^I"}},
    {"help", help, {"M-?"}},
    {"hunt-backward", backhunt, {"A-R"}},
    {"hunt-forward", forwhunt, {"A-S"}},
    {"i-shell", spawncli, {"^XC"}},
    {"incremental-search", fisearch, {"^XS"}},
    {"indent-region", indent_region, {"M-)"}},
    {"insert-abbrevs", ins_abbrevs, {}},
    {"insert-file", insfile, {"^X^I"}},
    {"insert-space", insspace, {"^C", "FNC"}},
    {"insert-string", istring, {}},
    {"kill-abbrevs", kill_abbrevs, {}},
    {"kill-paragraph", killpara, {"M-^W"}},
    {"kill-region", killregion, {"^W"}},
    {"kill-to-end-of-line", killtext, {"^K"}},
    {"list-buffers", listbuffers, {"^X^B"}},
    {"list-screens", list_screens, {"A-B"}},
    {"list-undos", undo_list, {"^XU"}},
    {"local", local_var, {}},
    {"macro-to-key", macrotokey, {"^X^K"}},
    {"meta-prefix", meta, {"^["}},
    {"mouse-move", mmove, {"MSm", "MS^m", "S-MSm", "S-MS^m"}},
    {"mouse-move-down", movemd, {"MSa"}},
    {"mouse-move-up", movemu, {"MSb"}},
    {"mouse-region-down", mregdown, {"MSe"}},
    {"mouse-region-up", mregup, {"MSf"}},
    {"mouse-resize-screen", resizm, {"MS1"}},
    {"move-window-down", mvdnwind, {"^X^N"}},
    {"move-window-up", mvupwind, {"^X^P"}},
    {"name-buffer", namebuffer, {"M-^N"}},
    {"narrow-to-region", narrow, {"^X<"}},
    {"newline", newline, {"^M"}},
    {"newline-and-indent", indent, {"^J"}},
    {"next-buffer", nextbuffer, {"^XX"}},
    {"next-line", forwline, {"^N", "FNN"}},
    {"next-page", forwpage, {"^V", "FNV"}},
    {"next-paragraph", gotoeop, {"M-N", "FN^V"}},
    {"next-window", nextwind, {"^XO"}},
    {"next-word", forwword, {"M-F", "FN^F"}},
    {"nop", nullproc, {}},
    {"open-line", openline, {"^O"}},
    {"overwrite-string", ovstring, {}},
    {"pipe-command", pipecmd, {"^X@"}},
    {"pop-buffer", popbuffer, {}},
    {"previous-line", backline, {"^P", "FNP"}},
    {"previous-page", backpage, {"^Z", "M-V", "FNZ"}},
    {"previous-paragraph", gotobop, {"M-P", "FN^Z"}},
    {"previous-window", prevwind, {"^XP"}},
    {"previous-word", backword, {"M-B", "FN^B"}},
    {"print", writemsg, {}},
    {"query-replace-string", qreplace, {"M-^R"}},
    {"quick-exit", quickexit, {"M-Z"}},
    {"quote-character", quote, {"^Q", "^^"}},
    {"re-tag-word", retagword, {}},
    {"read-file", fileread, {"^X^R"}},
    {"redraw-display", reposition, {"M-^L", "M-!", "FNL"}},
    {"remove-mark", remmark, {"^X "}},
    {"rename-screen", rename_screen, {"A-N"}},
    {"replace-string", sreplace, {"M-R"}},
    {"resize-window", resize, {"^XW"}},
    {"restore-window", restwnd, {}},
    {"reverse-incremental-search", risearch, {"^XR"}},
    {"run", execproc, {}},
    {"save-file", filesave, {"^X^S", "^X^\\"}},
    {"save-window", savewnd, {}},
    {"scroll-next-down", nextdown, {"M-^V"}},
    {"scroll-next-up", nextup, {"M-^Z"}},
    {"search-forward", forwsearch, {"^S", "^\\"}},
    {"search-reverse", backsearch, {"^R"}},
    {"select-buffer", usebuffer, {"^XB"}},
    {"set", setvar, {"^XA"}},
    {"set-encryption-key", setekey, {"M-E"}},
    {"set-mark", setmark, {"M- ", "M-."}},
    {"shell-command", spawn, {"^X!"}},
    {"show-files", showfiles, {}},
    {"shrink-window", shrinkwind, {"^X^Z"}},
    {"source", execfile, {}},
    {"split-current-window", splitwind, {"^X2"}},
    {"store-procedure", storeproc, {}},
    {"suspend-quelt", bktoshell, {"^XD", "M-S"}},
    {"tag-word", tagword, {}},
    {"transpose-characters", twiddle, {"^T"}},
    {"trim-region", trim, {"^X^T"}},
    {"unbind-key", unbindkey, {"M-^K"}},
    {"undent-region", undent_region, {"M-("}},
    {"undo", undo, {"^_"}},
    {"universal-argument", unarg, {"^U"}},
    {"unmark-buffer", unmark, {"M-~"}},
    {"update-screen", upscreen, {}},
    {"view-file", viewfile, {"^X^V"}},
    {"widen-from-region", widen, {"^X>"}},
    {"wrap-word", wrapword, {}},
    {"write-file", filewrite, {"^X^W"}},
    {"write-message", writemsg, {}},
    {"yank", yank, {"^Y"}},
    {"yank-pop", yank_pop, {"M-Y"}},
    {"", nullptr, {}},
};

constexpr int numfunc = (int)std::size(names) - 1;

static constexpr bool sorted()
{
    for (int i = 1; i < numfunc; ++i)
        if (!(std::string_view(names[i - 1].name) < std::string_view(names[i].name)))
            return false;
    return true;
}
static_assert(sorted(), "command rows must be sorted by name");

const CommandName* fncmatch(const char* name)
{
    int lo = 0, hi = numfunc - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name, names[mid].name);
        if (c == 0)
            return &names[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

const char* getfname(CommandFn fn)
{
    for (int i = 0; i < numfunc; ++i)
        if (names[i].function == fn)
            return names[i].name;
    return nullptr;
}
