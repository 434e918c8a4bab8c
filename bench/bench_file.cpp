// The file path in one process: reading a file of many short lines and
// one of a single long line into the current buffer, and writing them
// back, plainly and through the safe save.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench_common.h"
#include "command/loop.h"
#include "display/memterm.h"
#include "display/term.h"
#include "file/filecmd.h"
#include "text/records.h"

namespace {

void start()
{
    memterm_install(24, 80);
    quelt_init();
}

void stop()
{
    clean();
    inputgone = 0;
}

// A file of `lines` lines of 48 to 75 bytes, or one line of `bytes`.
std::string make_file(long lines, long bytes)
{
    const std::string& dir = bench_dir("file");
    std::string path = dir + "/" + (lines > 0 ? "lines" + std::to_string(lines) : "long" + std::to_string(bytes));
    if (access(path.c_str(), F_OK) == 0)
        return path;
    FILE* f = std::fopen(path.c_str(), "w");
    if (lines > 0) {
        unsigned r = 1;
        for (long i = 0; i < lines; ++i) {
            r = r * 1103515245u + 12345u;
            int n = 48 + (int)((r >> 16) % 28);
            for (int j = 0; j < n; ++j)
                std::fputc('a' + (int)((r >> (j % 16)) % 26), f);
            std::fputc('\n', f);
        }
    } else {
        for (long i = 0; i < bytes; ++i)
            std::fputc('y', f);
        std::fputc('\n', f);
    }
    std::fclose(f);
    return path;
}

void BM_ReadLines(benchmark::State& state)
{
    std::string path = make_file(state.range(0), 0);
    start();
    for (auto _ : state)
        readin(path.c_str(), TRUE);
    stop();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadLines)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ReadOneLongLine(benchmark::State& state)
{
    std::string path = make_file(0, state.range(0));
    start();
    for (auto _ : state)
        readin(path.c_str(), TRUE);
    stop();
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadOneLongLine)->Arg(10 * 1000 * 1000)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state)
{
    std::string path = make_file(1000000, 0);
    std::string out = bench_dir("file") + "/out";
    start();
    readin(path.c_str(), TRUE);
    ssave = (int)state.range(0);
    std::remove(out.c_str());
    for (auto _ : state) {
        if (writeout(out.c_str(), "w") != TRUE)
            state.SkipWithError("write failed");
    }
    ssave = TRUE;
    stop();
}
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
