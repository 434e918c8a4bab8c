// The allocator every record goes through: when the system refuses memory
// it gives up the oldest undo history of the least recently used buffer
// and tries again.
#pragma once

#include <cstddef>

void* room(std::size_t size);
void* reroom(void* mem, std::size_t size);
void rfree(void* mem);
// Exactly `size` bytes (rounded up to 4, so aligned to 4) from a packed
// store, for the many small records of a file being read; freed by rfree,
// never reroom'ed.
void* room_packed(std::size_t size);
// For records made by the million and freed in about the order they were
// made (undo records): from the packed store too, at 8-byte steps, freed
// by rfree. It neither trims undo history nor is refused by the fault
// injection (what it holds is what trimming gives up); null when the
// system has no memory left.
void* room_record(std::size_t size);
// How many more bytes of packed records are about to be asked for (a file
// being read knows): a fresh chunk they would not fill is given small
// pages, so the part of it left unused costs no memory. Unknown (-1, the
// start value): large pages.
void packed_expect(long long bytes);

// Whether `count` records of `each` bytes could ever be allocated: false
// when they exceed the process's memory limit or the machine's memory and
// swap together, so that trying could only exhaust memory.
bool could_fit(long long count, long long each);

char* copystr(const char* text);                       // owned copy, or null
char* bytecopy(char* dst, const char* src, int n);     // at most n bytes, always terminated

void wipekey(char* key, int size);   // overwrite key bytes so no copy stays in memory
struct Buffer;
void wipe_buffer_key(Buffer* bp);    // call before a buffer's memory is released

// --- For tests only ---------------------------------------------------------

// Fault injection: the next `skip` allocations succeed, then `count`
// allocations are refused by the system (room may still recover by
// trimming undo history). count < 0 refuses every later one.
void alloc_fail(long skip, long count = 1);
void alloc_fail_off();
long alloc_calls(); // allocations attempted so far
