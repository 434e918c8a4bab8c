#include "text/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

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

bool could_fit(long long count, long long each)
{
    if (count <= 0 || each <= 0)
        return true;
    double want = (double)count * (double)each;
    double limit = 0;
    struct sysinfo si {};
    if (sysinfo(&si) == 0)
        limit = ((double)si.totalram + (double)si.totalswap) * si.mem_unit;
    for (int which : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (getrlimit(which, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && (limit == 0 || (double)rl.rlim_cur < limit))
            limit = (double)rl.rlim_cur;
    }
    return limit == 0 || want <= limit;
}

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

// Packed chunks hold the many small lines of a file being read: objects
// lie one after another at 4-byte steps with no per-object header, so a
// million short lines cost their own bytes and not malloc's. A chunk is
// CHUNK bytes at a CHUNK-aligned address, so rfree finds the chunk of any
// pointer by masking it; the chunk's first word counts its live objects
// and the chunk goes back to the system when the last one is freed.
// Sanitizer builds give every object its own allocation instead, so that
// overruns and use after free are still caught line by line.
#if defined(__SANITIZE_ADDRESS__)
#define PACKED_STORE 0
#else
#define PACKED_STORE 1
#endif

#if PACKED_STORE
constexpr std::size_t CHUNK = std::size_t(2) << 20;
constexpr std::size_t CHUNK_HEAD = 16;
constexpr std::size_t PACKED_MAX = CHUNK / 16; // larger objects are not worth packing
constexpr int NSLOTS = 8192;                   // chunk table, at most half full
static uintptr_t chunk_slot[NSLOTS];           // open addressing; 0 = empty
static int nchunks;
static char* curchunk; // the chunk being filled, or null
static std::size_t curoff;

static long long expected = -1; // see packed_expect

static std::size_t& live(uintptr_t base) { return *(std::size_t*)base; }

static int find_slot(uintptr_t base)
{
    unsigned h = (unsigned)((base / CHUNK) * 2654435761u) % NSLOTS;
    while (chunk_slot[h] != 0 && chunk_slot[h] != base)
        h = (h + 1) % NSLOTS;
    return (int)h;
}

// A fresh aligned chunk: map twice the size and give back the ends.
static char* new_chunk()
{
    if (nchunks >= NSLOTS / 2)
        return nullptr;
    void* m = mmap(nullptr, 2 * CHUNK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    uintptr_t start = (uintptr_t)m, end = start + 2 * CHUNK;
    uintptr_t base = (start + CHUNK - 1) & ~(uintptr_t)(CHUNK - 1);
    if (base > start)
        munmap(m, base - start);
    if (end > base + CHUNK)
        munmap((void*)(base + CHUNK), end - (base + CHUNK));
    // One large page per chunk instead of 512 faults, where the system has
    // them; not for a chunk that will stay partly empty.
    if (expected < 0 || (std::size_t)expected >= CHUNK)
        madvise((void*)base, CHUNK, MADV_HUGEPAGE);
    chunk_slot[find_slot(base)] = base;
    ++nchunks;
    live(base) = 0;
    return (char*)base;
}

static void drop_chunk(uintptr_t base)
{
    int h = find_slot(base);
    chunk_slot[h] = 0;
    --nchunks;
    // Re-place the rest of the probe run so no lookup stops at the hole.
    for (int j = (h + 1) % NSLOTS; chunk_slot[j] != 0; j = (j + 1) % NSLOTS) {
        uintptr_t b = chunk_slot[j];
        chunk_slot[j] = 0;
        chunk_slot[find_slot(b)] = b;
    }
    munmap((void*)base, CHUNK);
}
#endif

void packed_expect(long long bytes)
{
#if PACKED_STORE
    expected = bytes;
#else
    (void)bytes;
#endif
}

#if PACKED_STORE
// Starts filling a fresh chunk; false when the system gives none.
static bool next_chunk()
{
    char* c = new_chunk();
    if (c == nullptr)
        return false;
    char* old = curchunk;
    curchunk = c;
    curoff = CHUNK_HEAD;
    if (old && live((uintptr_t)old) == 0)
        drop_chunk((uintptr_t)old);
    return true;
}
#endif

void* room_record(std::size_t size)
{
#if PACKED_STORE
    size = (size + 7) & ~(std::size_t)7;
    if (size <= PACKED_MAX) {
        curoff = (curoff + 7) & ~(std::size_t)7;
        if ((curchunk != nullptr && curoff + size <= CHUNK) || next_chunk()) {
            void* p = curchunk + curoff;
            curoff += size;
            ++live((uintptr_t)curchunk);
            return p;
        }
    }
#endif
    return std::malloc(size);
}

void* room_packed(std::size_t size)
{
#if PACKED_STORE
    size = (size + 3) & ~(std::size_t)3;
    if (size > PACKED_MAX)
        return room(size);
    if ((curchunk == nullptr || curoff + size > CHUNK) && !next_chunk())
        return room(size); // the system's own allocator may still find some
    for (;;) {
        if (!injected()) {
            void* p = curchunk + curoff;
            curoff += size;
            ++live((uintptr_t)curchunk);
            return p;
        }
        if (!trim_history())
            return nullptr;
    }
#else
    return room(size);
#endif
}

void rfree(void* mem)
{
#if PACKED_STORE
    if (mem && nchunks) {
        uintptr_t base = (uintptr_t)mem & ~(uintptr_t)(CHUNK - 1);
        if (chunk_slot[find_slot(base)] == base) {
            if (--live(base) == 0) {
                if ((char*)base == curchunk)
                    curoff = CHUNK_HEAD; // empty again: fill it from the start
                else
                    drop_chunk(base);
            }
            return;
        }
    }
#endif
    std::free(mem);
}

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

void wipekey(char* key, int size) { explicit_bzero(key, (size_t)size); }

void wipe_buffer_key(Buffer* bp)
{
    if (bp)
        wipekey(bp->key, NKEY);
}
