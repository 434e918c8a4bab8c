#include "file/fileio.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "file/crypt.h"
#include "text/alloc.h"
#include "text/line.h"
#include "text/records.h"

char* fline;
int flen;
char lterm[128];
int fcrlf;
int ffquiet;

void fileio_init()
{
    lterm[0] = 0;
    fcrlf = FALSE;
    ffquiet = FALSE;
}

// The stream is a descriptor with our own large blocks in front of it:
// lines are still handed out and written one by one, but the system is
// asked for data in big pieces.
constexpr int RBSIZE = 1 << 18;
constexpr int WBSIZE = 1 << 16;

static int ffd = -1;
static bool writing;
static char* iobuf; // read block or write block, held while a file is open
static int iopos, ioend;
static bool ioerr;       // the stream's error indicator
static bool pending_eof; // the last line had no line feed; next read is end of file
static long open_size;   // a regular file's size when opened, 0 when unknown
static long bytes_read;
// The write block when memory is short: a save never needs memory it
// might not get, and the text it is saving is usually why memory is short.
static char spare[WBSIZE];
static long lines_read;  // lines handed out since the open
static bool all_crlf;    // each of them ended in exactly one CR and LF
static DiskStamp open_stamp; // the file open for reading, as opened
// A big file's data goes to the disk while the rest is still being
// written: the closing fsync then waits for the last few megabytes only.
constexpr long long EARLY_SYNC = 8 << 20;
static long long written, synced; // bytes written to the stream, and handed to the disk early

static int fail_at[IO_NSTEPS];

void io_fail(IoStep step, int nth) { fail_at[step] = nth; }
void io_fail_off()
{
    for (int& n : fail_at)
        n = 0;
}
bool io_injected(IoStep step)
{
    if (fail_at[step] <= 0)
        return false;
    return --fail_at[step] == 0;
}

static void show(const char* msg)
{
    if (!ffquiet)
        mlwrite("%s", msg);
}

static int retry_open(const char* name, int flags, mode_t mode)
{
    int fd;
    do
        fd = open(name, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

static bool regular(int fd)
{
    struct stat sb;
    return fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
}

// Regular files never block; the flag only kept FIFOs and devices from
// hanging the open.
static void blocking(int fd)
{
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

static void drop_block()
{
    if (iobuf != spare)
        rfree(iobuf);
    iobuf = nullptr;
}

static char* write_block()
{
    char* b = (char*)room(WBSIZE);
    return b ? b : spare;
}

static void stamp_of(const struct stat& sb, DiskStamp* st)
{
    st->exists = true;
    st->dev = (uint64_t)sb.st_dev;
    st->ino = (uint64_t)sb.st_ino;
    st->size = (int64_t)sb.st_size;
    st->mtime_ns = (int64_t)sb.st_mtim.tv_sec * 1000000000 + sb.st_mtim.tv_nsec;
}

void ffstamp(const char* name, DiskStamp* st)
{
    struct stat sb;
    st->exists = false;
    st->dev = st->ino = 0;
    st->size = st->mtime_ns = 0;
    if (stat(name, &sb) == 0)
        stamp_of(sb, st);
}

void ffreadstamp(DiskStamp* st)
{
    uint64_t hash = st->name_hash;
    *st = open_stamp;
    st->name_hash = hash;
}

bool ffsame(const DiskStamp* a, const DiskStamp* b)
{
    return a->exists == b->exists && a->dev == b->dev && a->ino == b->ino && a->size == b->size &&
           a->mtime_ns == b->mtime_ns;
}

bool ffcrlf() { return lines_read > 0 && all_crlf; }

static bool start_stream(int fd, bool w)
{
    iobuf = w ? write_block() : (char*)room(RBSIZE);
    if (iobuf == nullptr) {
        close(fd);
        return false;
    }
    ffd = fd;
    writing = w;
    iopos = ioend = 0;
    written = synced = 0;
    ioerr = false;
    pending_eof = false;
    struct stat sb;
    bool known = !w && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode);
    open_size = known ? (long)sb.st_size : 0;
    if (known)
        stamp_of(sb, &open_stamp);
    else
        open_stamp = DiskStamp{};
    bytes_read = 0;
    lines_read = 0;
    all_crlf = true;
    return true;
}

int ffropen(const char* name)
{
    int fd = retry_open(name, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0)
        return FILE_NOT_FOUND;
    if (!regular(fd)) {
        close(fd);
        if (!ffquiet)
            mlwrite("%%Not a regular file: %s", name);
        return FILE_ERROR;
    }
    blocking(fd);
    if (!start_stream(fd, false))
        return FILE_NOT_FOUND;
    return FILE_OK;
}

int ffwopen(const char* name, const char* mode)
{
    int flags = O_WRONLY | O_CREAT | O_NONBLOCK | (mode[0] == 'a' ? O_APPEND : 0);
    int fd = io_injected(IO_OPEN) ? -1 : retry_open(name, flags, 0666);
    if (fd >= 0 && !regular(fd)) {
        close(fd);
        fd = -1;
    }
    if (fd >= 0 && mode[0] != 'a' && ftruncate(fd, 0) != 0) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        show("Cannot open file for writing");
        return FILE_ERROR;
    }
    blocking(fd);
    start_stream(fd, true); // a write stream always has its block
    return FILE_OK;
}

int ffropenfd(int fd)
{
    blocking(fd);
    return start_stream(fd, false) ? FILE_OK : FILE_ERROR;
}

int ffwopenfd(int fd)
{
    return start_stream(fd, true) ? FILE_OK : FILE_ERROR;
}

// Empties the write block into the file; a failure sets the error indicator.
static void flushout()
{
    int off = 0;
    while (off < iopos && !ioerr) {
        ssize_t n = io_injected(IO_WRITE) ? (errno = EIO, -1) : write(ffd, iobuf + off, iopos - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ioerr = true;
        else
            off += (int)n;
    }
    iopos = 0;
    written += off;
#ifdef SYNC_FILE_RANGE_WRITE
    if (!ioerr && written - synced >= EARLY_SYNC) {
        // Only starts the writing: a file system that cannot is still
        // brought to the disk by the fsync.
        sync_file_range(ffd, synced, written - synced, SYNC_FILE_RANGE_WRITE);
        synced = written;
    }
#endif
}

int ffclose()
{
    if (fline) {
        rfree(fline);
        fline = nullptr;
        flen = 0;
    }
    if (ffd < 0)
        return FILE_OK;
    if (writing)
        flushout();
    bool bad = ioerr && writing;
    if (io_injected(IO_CLOSE)) {
        close(ffd);
        bad = true;
    } else if (close(ffd) != 0 && errno != EINTR) {
        bad = true;
    }
    ffd = -1;
    fcrlf = 0;
    drop_block();
    if (bad) {
        show("Error closing file");
        return FILE_ERROR;
    }
    return FILE_OK;
}

// Appends bytes to the write block, enciphering them there when asked, so
// the cipher runs over the bytes in file order and the text is untouched.
static void putbytes(const char* s, int n, bool cipher)
{
    while (n > 0) {
        if (iopos == WBSIZE)
            flushout();
        int k = n < WBSIZE - iopos ? n : WBSIZE - iopos;
        std::memcpy(iobuf + iopos, s, k);
        if (cipher)
            ecrypt(iobuf + iopos, k);
        iopos += k;
        s += k;
        n -= k;
    }
}

int ffputline(const char* text, int length)
{
    const char* end = lterm[0] ? lterm : fcrlf ? "\r\n" : "\n";
    int endlen = lterm[0] ? (int)std::strlen(lterm) : fcrlf ? 2 : 1;
    if (!cryptflag && length <= WBSIZE - iopos - endlen) {
        // The usual short line: straight into the block.
        std::memcpy(iobuf + iopos, text, (std::size_t)length);
        std::memcpy(iobuf + iopos + length, end, (std::size_t)endlen);
        iopos += length + endlen;
    } else {
        putbytes(text, length, cryptflag != 0);
        putbytes(end, endlen, false);
    }
    if (ioerr) {
        show("Write I/O error");
        return FILE_ERROR;
    }
    return FILE_OK;
}

int ffsync()
{
    flushout();
    if (!ioerr && (io_injected(IO_FSYNC) || fsync(ffd) != 0))
        ioerr = true;
    if (ioerr) {
        show("Write I/O error");
        return FILE_ERROR;
    }
    return FILE_OK;
}

// Refills the read block; false at end of file or on an error.
static bool fill()
{
    for (;;) {
        ssize_t n = read(ffd, iobuf, RBSIZE);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ioerr = true;
        // A file that ends before the size it had when opened was cut
        // short under us: what is missing is an error, not the end, and
        // the partial last line is not taken as a line.
        if (n == 0 && bytes_read < open_size)
            ioerr = true;
        if (n <= 0)
            return false;
        bytes_read += n;
        iopos = 0;
        ioend = (int)n;
        return true;
    }
}

// Set while a stoppable bulk read goes through ffgetline: one line of
// gigabytes (a sparse file) must stop at the abort key too.
static bool stoppable_line;

int ffgetline(int* length)
{
    *length = 0;
    if (pending_eof)
        return FILE_EOF;
    // One long line must not keep a large buffer for the rest of the file.
    if (fline && flen > 128) {
        rfree(fline);
        fline = nullptr;
    }
    if (fline == nullptr) {
        fline = (char*)room(128);
        flen = fline ? 128 : 0;
        if (fline == nullptr)
            return FILE_NO_MEMORY;
    }
    int i = 0;
    bool at_eof = false;
    for (;;) {
        if (iopos == ioend && stoppable_line && interrupted())
            return FILE_ABORTED;
        if (iopos == ioend && !fill()) {
            at_eof = true;
            break;
        }
        const char* s = iobuf + iopos;
        const char* nl = (const char*)std::memchr(s, '\n', ioend - iopos);
        int take = nl ? (int)(nl - s) : ioend - iopos;
        if ((long)i + take >= flen) { // keep room for the NUL: grow by doubling
            long want = flen;
            while ((long)i + take >= want)
                want *= 2;
            if (want > MAXLINE + 1L)
                want = MAXLINE + 1L;
            if ((long)i + take >= want)
                return FILE_NO_MEMORY;
            char* nb = (char*)reroom(fline, (size_t)want);
            if (nb == nullptr)
                return FILE_NO_MEMORY;
            fline = nb;
            flen = (int)want;
        }
        std::memcpy(fline + i, s, take);
        i += take;
        iopos += take;
        if (nl) {
            ++iopos;
            break;
        }
    }
    if (i > 0 || !at_eof) {
        ++lines_read;
        all_crlf = all_crlf && !at_eof && i > 0 && fline[i - 1] == '\r' && (i == 1 || fline[i - 2] != '\r');
    }
    while (i > 0 && (fline[i - 1] == '\r' || fline[i - 1] == '\n'))
        --i;
    *length = i;
    if (at_eof) {
        if (ioerr) {
            show("File read error");
            return FILE_ERROR;
        }
        if (i == 0)
            return FILE_EOF;
        pending_eof = true;
    }
    fline[i] = 0;
    if (cryptflag)
        ecrypt(fline, i);
    return FILE_OK;
}

int fexist(const char* name)
{
    int fd = retry_open(name, O_RDONLY | O_NONBLOCK, 0);
    if (fd < 0)
        return FALSE;
    close(fd);
    return TRUE;
}

int ffstat(const char* path, struct stat* sb) { return stat(path, sb); }

// Numbers for temporary names; O_EXCL makes a guessed name harmless, the
// numbers only keep collisions rare.
static unsigned tempnum()
{
    static unsigned state;
    if (state == 0)
        state = (unsigned)getpid() * 2654435761u ^ (unsigned)time(nullptr);
    state = state * 1103515245u + 12345u;
    return (state >> 8) & 0xffff;
}

int fftemp(const char* target, char* tname, int size)
{
    const char* slash = std::strrchr(target, '/');
    int dirlen = slash ? (int)(slash - target) + 1 : 0;
    char first = target[dirlen] ? target[dirlen] : 'q';
    if (dirlen + 8 > size) {
        errno = ENAMETOOLONG;
        return FILE_ERROR;
    }
    for (int tries = 0; tries < 1000; ++tries) {
        std::memcpy(tname, target, dirlen);
        std::snprintf(tname + dirlen, size - dirlen, "%c%u", first, tempnum());
        int fd = io_injected(IO_OPEN) ? (errno = EACCES, -1)
                                      : retry_open(tname, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            start_stream(fd, true); // a write stream always has its block
            return FILE_OK;
        }
        if (errno != EEXIST)
            return FILE_ERROR;
    }
    return FILE_ERROR;
}

int ffkeep(const struct stat* sb)
{
    // Only a file that keeps both can stand in for the original; any
    // other stays a private copy.
    if (io_injected(IO_CHOWN) || fchown(ffd, sb->st_uid, sb->st_gid) != 0)
        (void)!fchown(ffd, (uid_t)-1, sb->st_gid); // the group alone may still be ours to give
    struct stat now;
    bool owner = false, group = false;
    if (fstat(ffd, &now) == 0) {
        owner = now.st_uid == sb->st_uid;
        group = now.st_gid == sb->st_gid;
    }
    if (!owner || !group) {
        (void)fchmod(ffd, 0600);
        return FALSE;
    }
    (void)fchmod(ffd, sb->st_mode & 07777);
    return TRUE;
}

// Lines go from the read block straight into their records: one copy per
// line, split by memchr. Only a line that runs past the end of the block
// goes the long way, through ffgetline, which also knows the end of the
// file and its errors.
static int getlines(Line* at, long* count, long* bytes, bool stoppable, long most);

long ffsize() { return open_size; }

int ffgetlines(Line* at, long* count, long* bytes, bool stoppable, long most)
{
    int s = getlines(at, count, bytes, stoppable, most);
    packed_expect(-1);
    return s;
}

static int getlines(Line* at, long* count, long* bytes, bool stoppable, long most)
{
    *count = *bytes = 0;
    auto keep = [&](const char* text, int n, bool decipher) {
        Line* lp = lalloc_packed(n);
        if (lp == nullptr)
            return false;
        std::memcpy(lp->text, text, (std::size_t)n);
        if (decipher)
            ecrypt(lp->text, n);
        lp->next = at;
        lp->prev = at->prev;
        at->prev->next = lp;
        at->prev = lp;
        ++*count;
        *bytes += n + 1;
        return true;
    };
    for (;;) {
        // What is still to come is at least that many bytes of records.
        packed_expect(open_size > 0 ? open_size - bytes_read + (ioend - iopos) : -1);
        const char* s = iobuf + iopos;
        const char* end = iobuf + ioend;
        const char* nl;
        while (!pending_eof && (nl = (const char*)std::memchr(s, '\n', (std::size_t)(end - s))) != nullptr) {
            if ((stoppable && interrupted()) || *count == most) {
                iopos = (int)(s - iobuf);
                return *count == most ? FILE_OK : FILE_ABORTED;
            }
            int i = (int)(nl - s);
            ++lines_read;
            all_crlf = all_crlf && i > 0 && s[i - 1] == '\r' && (i == 1 || s[i - 2] != '\r');
            while (i > 0 && s[i - 1] == '\r')
                --i;
            if (!keep(s, i, cryptflag != 0)) {
                iopos = (int)(s - iobuf);
                return FILE_NO_MEMORY;
            }
            s = nl + 1;
        }
        iopos = (int)(s - iobuf);
        if (stoppable && interrupted())
            return FILE_ABORTED;
        if (*count == most)
            return FILE_OK;
        int n;
        stoppable_line = stoppable;
        int st = ffgetline(&n);
        stoppable_line = false;
        if (st != FILE_OK)
            return st;
        if (!keep(fline, n, false)) // ffgetline deciphered it
            return FILE_NO_MEMORY;
    }
}
