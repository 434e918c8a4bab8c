// Pieces the in-process benchmarks share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "display/display.h"
#include "edit/motion.h"
#include "text/line.h"
#include "text/records.h"

// A directory for a benchmark's generated files, /tmp/quelt-bench-<name>-*,
// made on first use. The files are large: the directory goes when the run
// ends.
inline const std::string& bench_dir(const char* name)
{
    static struct Dir {
        std::string path;
        ~Dir()
        {
            if (!path.empty())
                (void)!std::system(("rm -rf '" + path + "'").c_str());
        }
    } dir;
    if (dir.path.empty()) {
        std::string tmpl = std::string("/tmp/quelt-bench-") + name + "-XXXXXX";
        dir.path = mkdtemp(tmpl.data());
    }
    return dir.path;
}

// Takes the `typed` characters just typed before point out again, so the
// line never reaches the edge; this is not counted.
inline void untype(benchmark::State& state, int& typed)
{
    state.PauseTiming();
    backchar(FALSE, typed);
    ldelete(typed, FALSE);
    update(TRUE);
    typed = 0;
    state.ResumeTiming();
}
