// Regular expressions for MAGIC mode: the compiled element lists, the
// compiler and the backtracking matcher with groups.
#pragma once

#include <cstdint>

struct Line;
struct SkipTable;

// Element kinds (low byte of PatternElement::type).
enum : int {
    PE_END = 0,
    PE_SKIPTABLE = 1, // only first: a literal found with the fast search
    PE_STRING = 2,
    PE_CHAR = 3,
    PE_ANY = 4,
    PE_CLASS = 5,
    PE_NOTCLASS = 6,
    PE_LINESTART = 7,
    PE_LINEEND = 8,
    PE_WORDSTART = 9,
    PE_WORDEND = 10,
    PE_GROUPOPEN = 11,
    PE_GROUPCLOSE = 12,
    PE_GROUPTEXT = 13, // replacement lists only
    PE_MATCHTEXT = 14, // replacement lists only
};

// Closure bits (high byte), only on single-character kinds.
constexpr int PE_STAR = 0x100;
constexpr int PE_PLUS = 0x200;
constexpr int PE_OPTIONAL = 0x400;
constexpr int PE_CLOSURE = PE_STAR | PE_PLUS | PE_OPTIONAL;
constexpr int PE_KIND = 0xff;

constexpr int NPAT = 128;   // pattern texts and element lists
constexpr int NGROUPS = 10; // whole match plus groups 1..9

struct PatternElement {
    std::uint16_t type;
    union {
        int c;                // PE_CHAR
        int group;            // PE_GROUPOPEN, PE_GROUPCLOSE, PE_GROUPTEXT
        char* text;           // PE_STRING
        unsigned char* set;   // PE_CLASS, PE_NOTCLASS: 32 bytes
        SkipTable* table;     // PE_SKIPTABLE
    };
};

extern PatternElement mcpat[NPAT]; // forward list; empty (PE_END first) when not compiled
extern PatternElement tapcm[NPAT]; // the same reversed, for reverse searches
extern int magical;                // the last compiled pattern held metacharacters
extern int group_count;            // groups of the compiled pattern

int mcstr();   // compile pat; FALSE (message shown, lists cleared) on error
void mcclear(); // free both lists and the match texts
// Free both lists, keeping the match texts: they are built for one text
// mode, and a hunt compiles the pattern again when it finds none.
void mcforget();

// Match a list at a position; on success the position moves to where the
// match ended and matchlen grows by the length matched.
int amatch(PatternElement* list, int dir, Line** lp, int* off);
// What the matcher learns about the text is kept for one scan of an
// unchanged buffer: the scanner opens a scan, and amatch outside a scan
// forgets after every call.
void amatch_reset();
void amatch_scan(bool open);
int mceq(int c, const PatternElement* mp);
int savegroups(); // group texts into grpmatch[1..]; ABORT when out of memory

bool biteq(int c, const unsigned char* set);
void setbit(int c, unsigned char* set);
