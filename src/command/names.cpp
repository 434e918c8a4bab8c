#include "command/names.h"

#include <cstring>
#include <string_view>

// The headers of every subsystem that owns commands.

// Rows in ascending strcmp order of the name. A command goes in only when
// it does its whole job.
constexpr CommandName names[] = {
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
