#include "text/alloc.h"

#include <cstdlib>
#include <cstring>

#include "text/buffer.h"
#include "text/records.h"
#include "text/undo.h"

static long fail_skip = -1; // -1: injection off
static long fail_count;
static long ncalls;

void alloc_fail(long skip, long count)
{
    fail_skip = skip;
    fail_count = count;
}

void alloc_fail_off() { fail_skip = -1; }

long alloc_calls() { return ncalls; }

// Whether the system "refuses" this call under fault injection.
static bool injected()
{
    ++ncalls;
    if (fail_skip < 0)
        return false;
    if (fail_skip > 0) {
        --fail_skip;
        return false;
    }
    if (fail_count == 0) {
        fail_skip = -1;
        return false;
    }
    if (fail_count > 0)
        --fail_count;
    return true;
}

// Frees one undo record of the least recently used buffer that has any;
// false when no buffer has history left to give.
static bool trim_history()
{
    for (;;) {
        Buffer* bp = getoldb();
        if (bp == nullptr)
            return false;
        if (bp->undo_head == nullptr) {
            bp->access_stamp = 0;
            continue;
        }
        undo_drop_oldest(bp);
        return true;
    }
}

void* room(std::size_t size)
{
    for (;;) {
        void* mem = injected() ? nullptr : std::malloc(size ? size : 1);
        if (mem)
            return mem;
        if (!trim_history())
            return nullptr;
    }
}

void* reroom(void* mem, std::size_t size)
{
    if (mem == nullptr)
        return room(size);
    for (;;) {
        void* nmem = injected() ? nullptr : std::realloc(mem, size ? size : 1);
        if (nmem)
            return nmem;
        if (!trim_history())
            return nullptr;
    }
}

void rfree(void* mem) { std::free(mem); }

char* copystr(const char* text)
{
    std::size_t n = std::strlen(text);
    char* copy = (char*)room(n + 1);
    if (copy)
        std::memcpy(copy, text, n + 1);
    return copy;
}

char* bytecopy(char* dst, const char* src, int n)
{
    int i = 0;
    while (i < n && src[i] != 0) {
        dst[i] = src[i];
        ++i;
    }
    dst[i] = 0;
    return dst;
}
