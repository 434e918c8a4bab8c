/*
 * Drives the editor from a test: ed_load sets up text, ed_keys and ed_code feed input, and results
 * come back as marked text from ed_show or as terminal rows. Input goes into the in-memory
 * terminal's queue first, then run_loop runs the editor until the queue is empty or an exit is
 * flagged. The state is global (curbp, curwp, term, memterm), so there is one editor at a time and
 * ed_start must come before the calls that use it.
 */
#include "harness.h"

#include <cstdio>
#include <cstring>

#include "command/loop.h"
#include "display/display.h"
#include "display/memterm.h"
#include "text/utf8.h"
#include "display/term.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/records.h"
#include "text/undo.h"

static bool started = false;
const std::string EOB = "\n|<EOB>";

static std::string dry_message;
static int (*memterm_read)();

// Notes what was on show when the keys ran out, before the abort code the
// in-memory terminal hands out then unwinds any prompt.
static bool dry = false;
// Stands in for term.read_code and passes each call on to the saved reader. A read that finds a
// key queued re-arms dry, so the next time the queue runs out a fresh message is copied.
static int watched_read()
{
    // Only the first read that finds no key counts: the ones after it come
    // from readers that are unwinding.
    if (!memterm.keys.empty())
        dry = false;
    else if (!dry) {
        dry = true;
        dry_message = ed_message();
    }
    return memterm_read();
}

std::string ed_prompt() { return dry_message; }

void ed_start(int rows, int cols)
{
    if (started)
        ed_stop();
    memterm_install(rows, cols);
    // The reader is saved after memterm_install and before the hook goes in. Each start needs the
    // install to put its own reader back in term: saving watched_read here would make it call
    // itself forever.
    memterm_read = term.read_code;
    term.read_code = watched_read;
    dry_message.clear();
    dry = false;
    // Every test starts in 8-bit mode whatever the machine's locale; a
    // test wanting UTF-8 sets $utf8 itself.
    utf8_set(FALSE);
    if (quelt_init() != TRUE)
        ADD_FAILURE() << "editor start-up failed";
    started = true;
    // The first picture, drawn before anything is typed as at a real start:
    // with all keys queued at once redisplay would otherwise wait for the
    // last one, and its first full clear would wipe the message line.
    update(FALSE);
}

void ed_stop()
{
    if (!started)
        return;
    clean();
    inputgone = 0;
    started = false;
    utf8_set(FALSE);
}

static void run_loop()
{
    while (!memterm.keys.empty() && !eexitflag) {
        run_editor();
        if (eexitflag)
            break;
        // The queue ran dry inside the loop; anything queued meanwhile (a
        // command pushing keys) is run on the next pass.
        inputgone = 0;
    }
    // The break on exit skips the reset inside the loop, so the flag is cleared here as well and
    // does not carry over into the next call.
    inputgone = 0;
}

void ed_keys(const std::string& raw)
{
    memterm_keys(raw);
    run_loop();
}

void ed_code(int code)
{
    memterm_code(code);
    run_loop();
}

void ed_load(const std::string& text)
{
    Buffer* bp = curbp;
    Line* hp = bp->header;
    // Relies on lfree unlinking the line it frees; the loop ends when the header points to itself,
    // which is how a buffer with no lines looks.
    while (hp->next != hp)
        lfree(hp->next);
    undo_zot(bp);

    Line* pline = nullptr;
    int poff = 0;
    std::string body = text;
    bool at_end = false;
    if (body == "|" || body.empty()) {
        body.clear();
        at_end = true;
    } else if (body.size() >= EOB.size() && body.compare(body.size() - EOB.size(), EOB.size(), EOB) == 0) {
        body.erase(body.size() - EOB.size());
        at_end = true;
    }
    std::size_t start = 0;
    // The condition only skips the loop for a buffer without lines; otherwise the break after the
    // last piece ends it. "ab\nc|d" gives lines "ab" and "cd" with the point at offset 1 of the
    // second, and a trailing "\n" gives an empty last line.
    for (; !(at_end && body.empty());) {
        std::size_t nl = body.find('\n', start);
        std::string piece = body.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        std::size_t bar = piece.find('|');
        // Only the first bar of a line is taken out; a second one stays as text. If several lines
        // have a bar, the last such line gets the point.
        if (bar != std::string::npos)
            piece.erase(bar, 1);
        Line* lp = lalloc((int)piece.size());
        if (!lp) {
            ADD_FAILURE() << "ed_load: out of memory";
            return;
        }
        if (!piece.empty())
            std::memcpy(lp->text, piece.data(), piece.size());
        // Links the line in just before the header, which is the end of the ring, so lines keep
        // the order of the text.
        lp->prev = hp->prev;
        lp->next = hp;
        hp->prev->next = lp;
        hp->prev = lp;
        if (bar != std::string::npos) {
            pline = lp;
            poff = (int)bar;
        }
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    if (at_end)
        pline = hp;
    else if (!pline)
        pline = hp->next;

    bp->flags &= ~BUF_CHANGED;
    bp->point_line = pline;
    bp->point_off = poff;
    // Marks may still refer to lines freed above, so they are dropped.
    for (int i = 0; i < NMARKS; ++i) {
        bp->mark_line[i] = nullptr;
        bp->mark_off[i] = 0;
    }
    // Each window keeps its own point, marks and top line, so every window on this buffer must be
    // moved off the freed lines too.
    allwindows([&](Window* wp) {
        if (wp->buffer != bp)
            return;
        wp->point_line = pline;
        wp->point_off = poff;
        wp->top_line = hp->next;
        for (int i = 0; i < NMARKS; ++i) {
            wp->mark_line[i] = nullptr;
            wp->mark_off[i] = 0;
        }
        wp->flags |= WIN_HARD | WIN_MODE;
    });
}

std::string ed_show()
{
    std::string out;
    Line* hp = curbp->header;
    for (Line* lp = hp->next; lp != hp; lp = lp->next) {
        for (int i = 0; i < lp->used; ++i) {
            if (lp == curwp->point_line && i == curwp->point_off)
                out += '|';
            out += lp->text[i];
        }
        // The inner loop stops before the end of the line, so a point sitting there is drawn here.
        if (lp == curwp->point_line && curwp->point_off >= lp->used)
            out += '|';
        if (lp->next != hp)
            out += '\n';
    }
    if (curwp->point_line == hp)
        out += hp->next == hp ? std::string("|") : std::string(EOB);
    return out;
}

static std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string ed_row(int row) { return trimmed(memterm_row(row)); }

std::string ed_message() { return ed_row(memterm.nrows - 1); }

std::string ed_snapshot(int rows)
{
    if (rows <= 0 || rows > memterm.nrows)
        rows = memterm.nrows;
    std::string out = "EXPECT_SCREEN({\n";
    for (int i = 0; i < rows; ++i) {
        out += "    \"";
        for (char c : ed_row(i)) {
            unsigned char u = (unsigned char)c;
            if (c == '"' || c == '\\')
                out += '\\';
            // The value is tested unsigned because a plain char may be negative. The two quotes
            // after the escape close and reopen the literal, so a following hex digit is not read
            // as part of it: byte 0xe9 then "a" becomes \xe9""a.
            if (u < 32 || u >= 127) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02x\"\"", u);
                out += esc;
                continue;
            }
            out += c;
        }
        out += i + 1 < rows ? "\",\n" : "\"\n";
    }
    return out + "});\n";
}

::testing::AssertionResult screen_matches(const std::vector<std::string>& expected)
{
    bool same = true;
    std::size_t n = expected.size();
    // The row number is checked before ed_row is called, so expecting more rows than the terminal
    // has is a mismatch.
    for (std::size_t i = 0; i < n; ++i)
        if ((int)i >= memterm.nrows || ed_row((int)i) != trimmed(expected[i]))
            same = false;
    if (same)
        return ::testing::AssertionSuccess();

    // Starts at the length of "expected" so that the unsigned subtractions for padding below
    // cannot wrap.
    std::size_t width = 8;
    for (auto& e : expected)
        width = std::max(width, trimmed(e).size());
    std::string msg = "screen differs (rows marked '*'):\n";
    msg += "    " + std::string("expected") + std::string(width - 8 + 3, ' ') + "actual\n";
    for (std::size_t i = 0; i < n; ++i) {
        std::string e = trimmed(expected[i]);
        std::string a = (int)i < memterm.nrows ? ed_row((int)i) : std::string("<no such row>");
        std::string tag = std::to_string(i);
        if (tag.size() < 2)
            tag = " " + tag;
        msg += (e == a ? "  " : "* ") + tag + " |" + e + std::string(width - e.size(), ' ') + "| |" + a + "|\n";
    }
    return ::testing::AssertionFailure() << msg << "the screen, ready to paste:\n" << ed_snapshot((int)n);
}

Line* ed_line(int n, Buffer* bp)
{
    Line* lp = (bp ? bp : curbp)->header;
    while (n-- > 0)
        lp = lp->next;
    return lp;
}

std::string ed_buffer_text(const char* name)
{
    Buffer* bp = bfind(name, FALSE, 0);
    if (!bp)
        return "<none>";
    std::string s;
    for (Line* lp = bp->header->next; lp != bp->header; lp = lp->next)
        s += std::string(lp->text, lp->used) + "\n";
    return s;
}
