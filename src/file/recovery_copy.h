// Recovery copies: while a buffer with a file has changes that are not
// saved, its text is kept in a private file of its own under the user's
// state directory, so a crash or a kill loses at most the last moments.
// A copy names the editor process that wrote it; a later editor opening
// the file points the user at `recover-file`.
#pragma once

#include <string>

#include "text/records.h"

extern int recoverflag; // $recover: keep recovery copies at all

constexpr int RECOVERY_IDLE_MS = 2000;  // a pause this long writes copies
constexpr int RECOVERY_CHANGES = 300;   // so do this many changes without a pause

void recovery_init();           // before the first buffer can go
bool recovery_due();            // some buffer's copy is behind its text
bool recovery_many_changes();   // the changes since the last copies call for new ones now
void recovery_write();          // brings every copy that is behind up to date
void recovery_drop(Buffer* bp); // bp was saved: its copy goes
void recovery_forget(Buffer* bp); // bp is being deleted: its copy goes
void recovery_notice(Buffer* bp); // bp's file was just read: tell of a copy left behind

// Where the copy of a file is kept ("" when there is no place for it).
std::string recovery_path(const char* fname);

int recoverfile(int f, int n); // command recover-file
