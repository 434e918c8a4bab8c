// UTF-8 text against ASCII text of the same size: opening a 10 MB file and
// drawing its first screen, typing in the middle of it and paging through
// it, on the in-memory 80x24 terminal. Arguments: the file (0 ASCII, 1
// mixed UTF-8: Latin accents, CJK, emoji) and the mode (0 8-bit, 1 UTF-8).
// The UTF-8 file in UTF-8 mode should cost at most 1.2 times the ASCII
// file in the same mode. Bytes sent are counted, not drawn.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench_common.h"
#include "command/loop.h"
#include "display/display.h"
#include "display/memterm.h"
#include "display/term.h"
#include "edit/motion.h"
#include "file/filecmd.h"
#include "text/line.h"
#include "text/records.h"
#include "text/utf8.h"

namespace {

constexpr long FILE_BYTES = 10L * 1000 * 1000;

// Lines of 40 to 75 columns of words. The UTF-8 file mixes accented
// Latin words, CJK runs and emoji; the ASCII file has the same line
// lengths in bytes, so both are the same size with the same lines.
std::string make_file(bool mixed)
{
    const std::string& dir = bench_dir("utf8");
    std::string path = dir + (mixed ? "/mixed.txt" : "/ascii.txt");
    if (access(path.c_str(), F_OK) == 0)
        return path;
    static const char* const words[] = {"caf\xC3\xA9", "na\xC3\xAFve", "\xC3\xBC" "ber", "se\xC3\xB1or",
                                        "\xE4\xB8\xAD\xE6\x96\x87", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                        "\xF0\x9F\x98\x80", "\xF0\x9F\x8E\x89", "text", "words", "plain"};
    constexpr int NWORDS = sizeof words / sizeof words[0];
    FILE* f = std::fopen(path.c_str(), "w");
    unsigned r = 7;
    long written = 0;
    while (written < FILE_BYTES) {
        std::string line;
        r = r * 1103515245u + 12345u;
        int target = 40 + (int)((r >> 16) % 36);
        while ((int)line.size() < target) {
            r = r * 1103515245u + 12345u;
            line += words[(r >> 16) % NWORDS];
            line += ' ';
        }
        if (!mixed)
            for (char& c : line)
                if ((unsigned char)c >= 0x80)
                    c = (char)('a' + ((unsigned char)c % 26));
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), f);
        written += (long)line.size();
    }
    std::fclose(f);
    return path;
}

// The editor's own work is measured: what it sends is counted, not drawn
// into the in-memory grid (whose UTF-8 decoding would be the terminal's).
int count_byte(int)
{
    ++memterm.bytes;
    return 0;
}

void start(const benchmark::State& state)
{
    memterm_install(24, 80);
    term.write_char = count_byte;
    quelt_init();
    utf8_set(state.range(1) ? 1 : 0);
}

void stop()
{
    clean();
    inputgone = 0;
    utf8_set(0);
}

void open_file(benchmark::State& state)
{
    std::string path = make_file(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        start(state);
        state.ResumeTiming();
        readin(path.c_str(), FALSE);
        curwp->flags |= WIN_HARD | WIN_MODE;
        update(TRUE);
        state.PauseTiming();
        stop();
        state.ResumeTiming();
    }
}

// Opens the file and puts the point in the middle of a line a third of the
// way down, fully drawn.
void open_at_middle(benchmark::State& state)
{
    start(state);
    readin(make_file(state.range(0) != 0).c_str(), FALSE);
    Line* lp = curbp->header->next;
    for (int i = 0; i < 50000; ++i)
        lp = lp->next;
    curwp->point_line = lp;
    curwp->point_off = 0;
    forwchar(FALSE, 20);
    curwp->flags |= WIN_HARD | WIN_MODE;
    update(TRUE);
}

void type_text(benchmark::State& state)
{
    open_at_middle(state);
    int typed = 0;
    for (auto _ : state) {
        execute('x', FALSE, 1);
        update(FALSE);
        if (++typed == 20)
            untype(state, typed);
    }
    stop();
}

void scroll_pages(benchmark::State& state)
{
    open_at_middle(state);
    long before = memterm.bytes;
    for (auto _ : state) {
        Line* top = curwp->top_line;
        forwpage(FALSE, 1);
        update(FALSE);
        if (curwp->top_line == top || curwp->point_line == curbp->header) {
            // The end: start again from the top, not counted.
            state.PauseTiming();
            gotobob(FALSE, 1);
            update(TRUE);
            state.ResumeTiming();
        }
    }
    state.counters["bytes/page"] = benchmark::Counter((double)(memterm.bytes - before), benchmark::Counter::kAvgIterations);
    stop();
}

void BM_Open(benchmark::State& state) { open_file(state); }
void BM_Type(benchmark::State& state) { type_text(state); }
void BM_Scroll(benchmark::State& state) { scroll_pages(state); }


// QUELT_BENCH_ITERS=n fixes the iterations of every case, so that
// an instruction counter (valgrind) can compare the cases on a busy
// machine: the difference between two counts is the cost of the extra
// iterations alone.
void fixed_iterations(benchmark::internal::Benchmark* b)
{
    if (const char* e = std::getenv("QUELT_BENCH_ITERS"))
        b->Iterations(std::atoll(e));
}

} // namespace

BENCHMARK(BM_Open)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"utf8file", "utf8mode"})->Unit(benchmark::kMillisecond)->Iterations(5)->Apply(fixed_iterations);
BENCHMARK(BM_Type)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"utf8file", "utf8mode"})->Unit(benchmark::kMicrosecond)->Apply(fixed_iterations);
BENCHMARK(BM_Scroll)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"utf8file", "utf8mode"})->Unit(benchmark::kMicrosecond)->Apply(fixed_iterations);

BENCHMARK_MAIN();
