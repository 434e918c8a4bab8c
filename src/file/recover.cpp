#include "file/recover.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "display/display.h"
#include "display/mlwrite.h"
#include "display/tcap.h"
#include "file/crypt.h"
#include "file/fileio.h"
#include "text/alloc.h"
#include "text/records.h"

static void onsignal(int) { hupsig = 1; }

void recover_init()
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a blocked terminal read must return
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// A fresh file for the rescue copy; never an existing one, never through
// a link, readable by its owner only.
static int create_new(const std::string& base, std::string* path)
{
    for (int i = 0; i < 1000; ++i) {
        *path = i == 0 ? base : base + std::to_string(i);
        int fd;
        do
            fd = open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

static std::string home_dir()
{
    const char* home = std::getenv("HOME");
    return home && home[0] ? home : ".";
}

// The name in HOME for a buffer: slashes would name other directories.
static std::string home_name(const char* name)
{
    std::string s = name[0] ? name : "buffer";
    for (char& c : s)
        if (c == '/')
            c = '_';
    return home_dir() + "/" + s + ".save";
}

static bool put_chain(Line* lp, Line* stop)
{
    for (; lp && lp != stop; lp = lp->next)
        if (ffputline(lp->text, lp->used) != FILE_OK)
            return false;
    return true;
}

// Writes the whole text, the parts hidden by narrowing included.
static bool write_buffer(Buffer* bp, int fd)
{
    if (ffwopenfd(fd) != FILE_OK)
        return false;
    crypt_prime(bp);
    bool ok = put_chain(bp->narrow_top, nullptr) && put_chain(bp->header->next, bp->header) &&
              put_chain(bp->narrow_bottom, nullptr);
    ok = ffsync() == FILE_OK && ok;
    ok = ffclose() == FILE_OK && ok;
    cryptflag = FALSE;
    return ok;
}

int emergency_save(std::string* report)
{
    int saved = 0;
    int oldquiet = ffquiet;
    ffquiet = TRUE; // nobody may be watching the message line
    for (Buffer* bp = bheadp; bp; bp = bp->next) {
        if ((bp->flags & BUF_INVISIBLE) || !(bp->flags & BUF_CHANGED))
            continue;
        std::string path;
        int fd = -1;
        if (bp->file_name[0])
            fd = create_new(std::string(bp->file_name) + ".save", &path);
        if (fd < 0) // no file name, or its directory takes no new file
            fd = create_new(home_name(bp->name), &path);
        bool ok = fd >= 0 && write_buffer(bp, fd);
        if (ok) {
            ++saved;
            *report += "Saved buffer " + std::string(bp->name) + " in " + path + "\n";
        } else {
            *report += "Could not save buffer " + std::string(bp->name) + "\n";
        }
    }
    ffquiet = oldquiet;
    return saved;
}

void emergency_exit(const char* why)
{
    // Without a reason of its own the terminal failed us (no signal came):
    // say so as a failed terminal read always has.
    if (why == nullptr && !hupsig)
        why = "** Horrible read error occured **";
    std::string report;
    discmd = FALSE;
    emergency_save(&report);
    vttidy();
    if (why)
        std::printf("%s\n", why);
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        wipe_buffer_key(bp);
    std::exit(1);
}
