#include "macro/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/mlwrite.h"
#include "macro/exec.h"
#include "text/alloc.h"
#include "text/records.h"

const char* const pathname[5] = {".queltrc", "quelt.hlp", "/usr/local/", "/usr/lib/", ""};

// Where the build put us: a program run from its build tree takes its
// help from the source tree. Unknown outside a CMake build.
#ifndef QUELT_SOURCE_DIR
#define QUELT_SOURCE_DIR ""
#define QUELT_BUILD_DIR ""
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

static char progpath[NFILEN];

void set_program_path(const char* path) { bytecopy(progpath, path, NFILEN - 1); }

// The running program's file, asked of the system on first use.
static const char* program_path()
{
    if (!progpath[0]) {
        ssize_t n = readlink("/proc/self/exe", progpath, sizeof progpath - 1);
        progpath[n > 0 ? n : 0] = 0;
    }
    return progpath;
}

static bool same_dir(const char* a, const char* b)
{
    char ra[PATH_MAX], rb[PATH_MAX];
    return a[0] && b[0] && realpath(a, ra) && realpath(b, rb) && std::strcmp(ra, rb) == 0;
}

// The files installed with the program lie in ../share/quelt/ from its
// directory, whatever the prefix or staging directory was; a program still
// in its build tree uses the source tree's doc/ instead.
static const char* beside_program(const char* name)
{
    const char* exe = program_path();
    const char* slash = std::strrchr(exe, '/');
    if (!slash)
        return nullptr;
    static constexpr char share[] = "/../share/quelt/";
    char dir[NFILEN];
    std::size_t dlen = (std::size_t)(slash - exe);
    if (dlen + sizeof share > sizeof dir)
        return nullptr;
    std::memcpy(dir, exe, dlen);
    std::memcpy(dir + dlen, share, sizeof share);
    if (const char* r = tryat(dir, std::strlen(dir), false, name, W_SYSTEM))
        return r;
    dir[dlen ? dlen : 1] = 0; // the program's directory ("/" for one at the root)
    if (!same_dir(dir, QUELT_BUILD_DIR))
        return nullptr;
    static constexpr char doc[] = QUELT_SOURCE_DIR "/doc/";
    return tryat(doc, sizeof doc - 1, false, name, W_SYSTEM);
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
    return beside_program(name);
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
