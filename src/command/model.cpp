#include "command/model.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "display/term.h"
#include "text/bug.h"
#include "text/records.h"
#include "text/undo.h"

namespace {

// A buffer's ring as far as it was walked: `lines` holds, sorted, the
// lines of it that some window or buffer position names (the header
// always), all of them when `whole` is set.
struct Ring {
    bool whole = false;
    std::vector<const Line*> lines;
};

bool linked(const Line* lp)
{
    return lp && lp->next && lp->prev && lp->next->prev == lp && lp->prev->next == lp && lp->used >= 0 &&
           lp->used <= lp->size;
}

// Every line a window or a buffer's saved position names, sorted: a walk
// keeps only these, so that it costs no more than following the links.
std::vector<const Line*> wanted;

void want(const Line* lp)
{
    if (lp)
        wanted.push_back(lp);
}

void want_all()
{
    wanted.clear();
    for (Screen* sp = first_screen; sp; sp = sp->next)
        for (Window* wp = screen_windows(sp); wp; wp = wp->next) {
            want(wp->point_line);
            want(wp->top_line);
            for (const Line* lp : wp->mark_line)
                want(lp);
        }
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        want(bp->point_line);
        for (const Line* lp : bp->mark_line)
            want(lp);
    }
    std::sort(wanted.begin(), wanted.end());
}

// Walks at most MODEL_FULL_LINES lines of bp's ring; "" or what is broken.
std::string walk(Buffer* bp, Ring& r)
{
    Line* hp = bp->header;
    if (!hp)
        return "buffer without header";
    r.lines.assign(1, hp);
    Line* lp = hp;
    for (long n = 0; n <= MODEL_FULL_LINES; ++n) {
        if (!lp->next || lp->next->prev != lp)
            return "next/prev links disagree";
        if (lp->used < 0 || lp->used > lp->size)
            return "line used outside 0..size";
        lp = lp->next;
        if (lp == hp) {
            r.whole = true;
            break;
        }
        if (std::binary_search(wanted.begin(), wanted.end(), lp))
            r.lines.push_back(lp);
    }
    // A ring that runs back into itself without passing the header is
    // caught above: the line it runs back to has another prev.
    std::sort(r.lines.begin(), r.lines.end());
    return "";
}

// A position inside the buffer: proven for a ring walked whole, otherwise
// a line properly linked into some ring.
bool inside(const Ring& r, const Line* lp, int off)
{
    if (off < 0)
        return false;
    if (r.whole ? !std::binary_search(r.lines.begin(), r.lines.end(), lp) : !linked(lp))
        return false;
    return off <= lp->used;
}

std::string undos(Buffer* bp, std::vector<const UndoRecord*>& seen)
{
    long n = 0;
    const UndoRecord* up = bp->undo_head;
    for (; up && n < MODEL_FULL_UNDOS; up = up->next, ++n) {
        if (up->kind < OP_CMND || up->kind > OP_CPOS)
            return "undo record of no known kind";
        if (up->count < 0 || up->pos < 0 || up->line_no < 0)
            return "undo record with a negative count, offset or line";
        seen.push_back(up);
    }
    if (!up && n != bp->undo_count)
        return "undo_count " + std::to_string(bp->undo_count) + " but " + std::to_string(n) + " records";
    return "";
}

} // namespace

std::string model_check()
{
    std::unordered_map<Buffer*, Ring> rings;
    std::unordered_map<Buffer*, int> shown;
    std::vector<const UndoRecord*> records;
    want_all();
    auto add = [&](Buffer* bp, const char* what) -> std::string {
        std::string err = walk(bp, rings[bp]);
        if (err.empty())
            err = undos(bp, records);
        shown[bp] = 0;
        return err.empty() ? err : std::string(what) + bp->name + ": " + err;
    };
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if (rings.count(bp))
            return "buffer list loops";
        if (std::string err = add(bp, "buffer "); !err.empty())
            return err;
    }
    for (Buffer* bp : {blistp, slistp, ulistp})
        if (bp && !rings.count(bp))
            if (std::string err = add(bp, "system buffer "); !err.empty())
                return err;
    std::sort(records.begin(), records.end());
    if (std::adjacent_find(records.begin(), records.end()) != records.end())
        return "an undo record is in two buffers' lists";

    bool curfound = false;
    for (Screen* sp = first_screen; sp; sp = sp->next) {
        int row = 0;
        for (Window* wp = screen_windows(sp); wp; wp = wp->next) {
            if (wp == curwp && sp == first_screen)
                curfound = true;
            Buffer* bp = wp->buffer;
            std::string where =
                std::string("screen ") + (sp->name ? sp->name : "?") + " window at row " + std::to_string(wp->top_row) + ": ";
            if (!bp || !rings.count(bp))
                return where + "buffer not in the buffer list";
            ++shown[bp];
            const Ring& r = rings[bp];
            if (!inside(r, wp->point_line, wp->point_off))
                return where + "point outside its buffer (" + bp->name + ")";
            if (!inside(r, wp->top_line, 0))
                return where + "top line outside its buffer (" + bp->name + ")";
            for (int i = 0; i < NMARKS; ++i)
                if (wp->mark_line[i] && !inside(r, wp->mark_line[i], wp->mark_off[i]))
                    return where + "mark " + std::to_string(i) + " outside its buffer (" + bp->name + ")";
            if (!r.whole) {
                // The lines on show, for a buffer too long to walk.
                const Line* lp = wp->top_line;
                for (int i = 0; i < wp->rows && lp != bp->header; ++i, lp = lp->next)
                    if (!linked(lp))
                        return where + "a line on show is not linked both ways";
            }
            if (wp->rows < 1 || wp->top_row < row)
                return where + "window rows overlap or vanish";
            row = wp->top_row + wp->rows + 1;
        }
        // The front screen's size lives in term while it is in front.
        if (row > (sp == first_screen ? term.rows : sp->rows))
            return std::string("screen ") + (sp->name ? sp->name : "?") + ": windows run past the screen";
    }
    if (!curfound)
        return "curwp is not a window of the front screen";
    if (curbp != curwp->buffer)
        return "curbp is not curwp's buffer";
    for (auto& [bp, n] : shown) {
        if (bp->window_count != n)
            return std::string("buffer ") + bp->name + ": window_count " + std::to_string(bp->window_count) +
                   " but shown in " + std::to_string(n);
        if (n == 0 && bp->active) {
            const Ring& r = rings[bp];
            if (bp->point_line && !inside(r, bp->point_line, bp->point_off))
                return std::string("buffer ") + bp->name + ": saved point outside the buffer";
            for (int i = 0; i < NMARKS; ++i)
                if (bp->mark_line[i] && !inside(r, bp->mark_line[i], bp->mark_off[i]))
                    return std::string("buffer ") + bp->name + ": saved mark outside the buffer";
        }
    }
    return "";
}

void model_assert()
{
#ifdef QUELT_CHECKS
    std::string err = model_check();
    if (!err.empty())
        bug_stop(err.c_str(), __FILE__, __LINE__);
#endif
}
