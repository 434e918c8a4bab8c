// File-name enumeration for completion and file listings.
#pragma once

const char* getffile(const char* pattern); // first entry of the pattern's directory, or null
const char* getnfile();                    // the next entry, or null at the end
void closeffile();                         // release the directory stream
