#include "system/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

#include "text/flags.h"
#include "text/records.h"

static DIR* dirp;
static char path[NFILEN];   // directory part of the pattern, "/" kept
static char result[NFILEN]; // directory part followed by the entry name

void closeffile()
{
    if (dirp)
        closedir(dirp);
    dirp = nullptr;
}

const char* getffile(const char* pattern)
{
    closeffile();
    if (restflag) // restricted mode lists no directory, whoever asks
        return nullptr;
    std::strncpy(path, pattern, NFILEN - 1);
    path[NFILEN - 1] = 0;
    char* slash = std::strrchr(path, '/');
    if (slash)
        slash[1] = 0;
    else
        path[0] = 0;
    dirp = opendir(path[0] ? path : "./");
    if (dirp == nullptr)
        return nullptr;
    return getnfile();
}

const char* getnfile()
{
    if (dirp == nullptr)
        return nullptr;
    std::size_t plen = std::strlen(path);
    for (;;) {
        struct dirent* dp = readdir(dirp);
        if (dp == nullptr)
            return nullptr;
        std::size_t nlen = std::strlen(dp->d_name);
        // A path that would not fit the result is skipped, never cut into
        // a different name.
        if (plen + nlen + 2 > sizeof result)
            continue;
        std::memcpy(result, path, plen);
        std::memcpy(result + plen, dp->d_name, nlen + 1);
        struct stat st;
        if (stat(result, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            std::strcat(result, "/");
        else if (!S_ISREG(st.st_mode))
            continue; // FIFOs, devices and sockets are not offered
        return result;
    }
}
