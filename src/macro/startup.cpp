#include "macro/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "display/mlwrite.h"
#include "macro/exec.h"
#include "text/alloc.h"
#include "text/records.h"

const char* const pathname[5] = {".queltrc", "quelt.hlp", "/usr/local/", "/usr/lib/", ""};

#ifndef QUELT_HELPDIR
#define QUELT_HELPDIR "/usr/local/share/quelt/"
#endif

// Where a candidate lies: the current directory and PATH are places
// others may have filled, the rest are the user's or the system's.
enum Where { W_PATH, W_HOME, W_SYSTEM, W_LOCAL };

// Decides whether a readable candidate is taken; null takes every one.
using Accept = bool (*)(const char* path, Where where);
static Accept accept;

static bool readable(const char* path)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return ok;
}

static char fspec[NFILEN];

// Builds dir + name in fspec; false (nothing tried) when it would not fit.
static bool build(const char* dir, std::size_t dlen, bool slash, const char* name)
{
    std::size_t nlen = std::strlen(name);
    if (dlen + (slash ? 1 : 0) + nlen >= sizeof fspec)
        return false;
    std::memcpy(fspec, dir, dlen);
    std::size_t at = dlen;
    if (slash)
        fspec[at++] = '/';
    std::memcpy(fspec + at, name, nlen + 1);
    return true;
}

static const char* tryat(const char* dir, std::size_t dlen, bool slash, const char* name, Where w)
{
    if (build(dir, dlen, slash, name) && readable(fspec) && (!accept || accept(fspec, w)))
        return fspec;
    return nullptr;
}

const char* flook(const char* name, int hflag)
{
    if (std::strpbrk(name, ":\\/"))
        return readable(name) && (!accept || accept(name, W_LOCAL)) ? name : nullptr;
    const char* r;
    const char* home = std::getenv("HOME");
    if (hflag && home && (r = tryat(home, std::strlen(home), true, name, W_HOME)))
        return r;
    if ((r = tryat("", 0, false, name, W_LOCAL)))
        return r;
    if (const char* path = std::getenv("PATH")) {
        const char* p = path;
        for (;;) {
            const char* e = std::strchr(p, ':');
            std::size_t len = e ? (std::size_t)(e - p) : std::strlen(p);
            bool slash = len > 0 && p[len - 1] != '/';
            if ((r = tryat(p, len, slash, name, W_PATH)))
                return r;
            if (!e)
                break;
            p = e + 1;
        }
    }
    for (int i = 2; i < 5; ++i)
        if ((r = tryat(pathname[i], std::strlen(pathname[i]), false, name, i < 4 ? W_SYSTEM : W_LOCAL)))
            return r;
    // Where the install rule puts the help file.
    if ((r = tryat(QUELT_HELPDIR, std::strlen(QUELT_HELPDIR), false, name, W_SYSTEM)))
        return r;
    return nullptr;
}

// A startup file found in the current directory or along PATH runs
// implicitly only when nobody else could have planted or changed it.
static bool trusted(const char* path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_uid != getuid() && st.st_uid != 0)
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A candidate for the implicit startup file: one found in the current
// directory or along PATH is passed over, with a message, unless safe.
static bool safe_startup(const char* path, Where where)
{
    if ((where != W_LOCAL && where != W_PATH) || trusted(path))
        return true;
    mlwrite("[Skipped untrusted startup file %s]", path);
    return false;
}

const char* startup_path(const char* name)
{
    static char fname[NFILEN];
    bool implicit = name[0] == 0;
    if (implicit) {
        bytecopy(fname, pathname[0], NFILEN - 1);
    } else {
        bytecopy(fname, name, NFILEN - 5);
        if (std::strchr(fname, '.') == nullptr)
            std::strcat(fname, ".cmd");
    }
    if (implicit)
        accept = safe_startup;
    const char* path = flook(fname, TRUE);
    accept = nullptr;
    return path;
}

int startup(const char* name)
{
    const char* path = startup_path(name);
    if (path == nullptr)
        return TRUE;
    char fname[NFILEN];
    bytecopy(fname, path, NFILEN - 1); // path is a static buffer lookups reuse
    return dofile(fname);
}
