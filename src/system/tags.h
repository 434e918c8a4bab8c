// Looking identifiers up in the "tags" file of a source directory and
// jumping to their definitions and back.
#pragma once

#include <cstdio>

#include "text/records.h"

constexpr int NTAGWORD = 31; // 29 characters and room to spare
constexpr int NTAGINDEX = 53; // "_", "A" to "Z", "a" to "z"

// One per directory whose tags file has been opened.
struct TagsFile {
    TagsFile* next;
    char dir[NFILEN];              // ends in "/"; "./" for the current directory
    std::FILE* file;               // kept open while the editor runs
    char word[NTAGWORD];           // the word being looked up
    char return_file[NFILEN + 1];  // where the last tag-word started; empty: nowhere
    int indexed;                   // the index has been built
    long index[NTAGINDEX];         // first line of each initial's run, or -1
};

extern TagsFile* tag_head;    // newest first
extern TagsFile* tag_current; // the record in use
extern int tag_same_file;     // the last jump stayed in the buffer it started in
extern int tag_found;         // status of the last tag-word

int lookup();                    // tag_current for the current buffer's directory
int fix_index();                 // build tag_current's index once; ABORT when stopped
void alterpattern(char* pattern); // a tags pattern into plain search text, in place
void tags_free();                // close every tags file and free the records

int tagword(int f, int n);     // tag-word
int retagword(int f, int n);   // re-tag-word
int backtagword(int f, int n); // back-from-tag-word
