#include "file/recovery_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/mlwrite.h"
#include "display/window.h"
#include "file/crypt.h"
#include "file/filecmd.h"
#include "file/fileio.h"
#include "text/alloc.h"
#include "text/buffer.h"
#include "text/line.h"
#include "text/linenum.h"

int recoverflag = TRUE;

namespace {

// A copy this editor keeps for a buffer, or (`adopted`) one a dead editor
// left that recover-file read for the buffer: that one is never written,
// and goes when the buffer's own copy goes.
struct Copy {
    Buffer* bp;
    std::string path;
    std::string full;    // the file's full path
    unsigned long stamp; // the buffer's change_stamp the copy holds
    bool adopted;
};

std::vector<Copy> copies;
unsigned long changes_at_last; // text_changes when copies were last brought up to date
bool warned;                   // a failed copy was reported, and none has worked since

// The first line of every copy: the magic words, the writer's process id,
// whether the text is enciphered, for an enciphered text its check value
// (16 hex digits; copies of older editors have none, and their path
// follows at once, always starting with '/'), and the file's full path.
constexpr char MAGIC[] = "quelt recovery copy";
constexpr int CHECK_DIGITS = 16;
// Between a copy's name and its writer's process id while it is written;
// no copy's name holds it, as every '%' of a path is escaped.
constexpr char TEMP_MARK[] = "%new";
// The first editor's copy of a file has the name made from the path; the
// copies of further editors add this mark and their process id (and a
// number when one editor has two buffers on the file), so that no editor
// ever replaces another's.
constexpr char PID_MARK[] = "%p";

struct Header {
    long pid = 0;
    bool crypt = false;
    bool checked = false; // the text's check value is known
    uint64_t check = 0;
    std::string file;
};

Copy* find_copy(Buffer* bp)
{
    for (Copy& c : copies)
        if (c.bp == bp && !c.adopted)
            return &c;
    return nullptr;
}

bool in_table(const std::string& path)
{
    for (const Copy& c : copies)
        if (c.path == path)
            return true;
    return false;
}

// The buffer's own copy and those it adopted go.
void forget(Buffer* bp)
{
    for (auto it = copies.begin(); it != copies.end();)
        if (it->bp == bp) {
            unlink(it->path.c_str());
            it = copies.erase(it);
        } else {
            ++it;
        }
}

std::string state_dir()
{
    const char* x = std::getenv("XDG_STATE_HOME");
    if (x && x[0] == '/')
        return std::string(x) + "/quelt";
    const char* h = std::getenv("HOME");
    if (!h || h[0] != '/')
        return "";
    return std::string(h) + "/.local/state/quelt";
}

// The directory and any missing parents, private to the user.
bool make_dir(const std::string& dir)
{
    for (std::size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            if (mkdir(dir.substr(0, i).c_str(), 0700) != 0 && errno != EEXIST)
                return false;
    struct stat sb;
    return stat(dir.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The full path of a file, of one not made yet too: the copy must be
// found again whatever directory the next editor starts in.
std::string full_path(const char* fname)
{
    char real[PATH_MAX];
    if (realpath(fname, real))
        return real;
    std::string f = fname;
    std::size_t slash = f.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : f.substr(0, slash);
    std::string base = slash == std::string::npos ? f : f.substr(slash + 1);
    if (!realpath(dir.c_str(), real))
        return f;
    std::string r = real;
    if (r.back() != '/')
        r += '/';
    return r + base;
}

// One name per full path: slashes and the escape character are escaped,
// so different paths never meet. A path too long for one name keeps its
// end and adds a hash of the whole (the header's path settles the rest).
std::string copy_name(const std::string& full)
{
    std::string s;
    for (char c : full) {
        if (c == '/')
            s += "%2F";
        else if (c == '%')
            s += "%25";
        else
            s += c;
    }
    if (s.size() <= 200)
        return s;
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : full)
        h = (h ^ c) * 1099511628211ull;
    char hex[20];
    std::snprintf(hex, sizeof hex, "~%016llx", (unsigned long long)h);
    return s.substr(s.size() - 180) + hex;
}

bool read_header(const std::string& path, Header* h)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char line[PATH_MAX + 64];
    ssize_t n = read(fd, line, sizeof line - 1);
    close(fd);
    if (n <= 0)
        return false;
    line[n] = 0;
    char* end = std::strchr(line, '\n');
    if (!end)
        return false;
    *end = 0;
    if (end > line && end[-1] == '\r')
        end[-1] = 0;
    std::size_t m = std::strlen(MAGIC);
    if (std::strncmp(line, MAGIC, m) != 0 || line[m] != ' ')
        return false;
    char* p = line + m + 1;
    char* q;
    h->pid = std::strtol(p, &q, 10);
    if (q == p || *q != ' ' || (q[1] != '0' && q[1] != '1') || q[2] != ' ')
        return false;
    h->crypt = q[1] == '1';
    p = q + 3;
    if (h->crypt && std::strspn(p, "0123456789abcdef") == CHECK_DIGITS && p[CHECK_DIGITS] == ' ') {
        h->checked = true;
        h->check = std::strtoull(std::string(p, CHECK_DIGITS).c_str(), nullptr, 16);
        p += CHECK_DIGITS + 1;
    }
    h->file = p;
    return true;
}

bool running(long pid) { return pid > 0 && (kill((pid_t)pid, 0) == 0 || errno == EPERM); }

// A copy whose writer is another editor still running. One that names this
// process but is not in the table was left by an editor that had the same
// id before (after a reboot ids come round again): it is a dead one's.
bool live_other(const Header& h) { return h.pid != (long)getpid() && running(h.pid); }

// The name of copy slot i of a file whose first copy is `base`.
std::string slot_name(const std::string& base, int i)
{
    if (i == 0)
        return base;
    std::string s = base + PID_MARK + std::to_string((long)getpid());
    return i == 1 ? s : s + "-" + std::to_string(i - 1);
}

// The length of the copy suffix at the start of rest ("", or the process
// mark, its digits and maybe "-" and a number), or -1 when there is none.
int copy_suffix(const char* rest)
{
    std::size_t m = std::strlen(PID_MARK);
    if (std::strncmp(rest, PID_MARK, m) != 0)
        return 0;
    std::size_t n = std::strspn(rest + m, "0123456789");
    if (n == 0)
        return -1;
    n += m;
    if (rest[n] == '-') {
        std::size_t k = std::strspn(rest + n + 1, "0123456789");
        if (k == 0)
            return -1;
        n += k + 1;
    }
    return (int)n;
}

// A copy found in the state directory.
struct Found {
    std::string path;
    Header head;
    timespec mtime;
};

bool newer(const timespec& a, const timespec& b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Every copy of the file `full` there is, whoever wrote it.
std::vector<Found> copies_of(const std::string& full)
{
    std::vector<Found> found;
    std::string dir = state_dir();
    DIR* d = dir.empty() ? nullptr : opendir(dir.c_str());
    if (d == nullptr)
        return found;
    std::string base = copy_name(full);
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, base.c_str(), base.size()) != 0)
            continue;
        const char* rest = e->d_name + base.size();
        int n = copy_suffix(rest);
        if (n < 0 || rest[n] != 0)
            continue;
        Found f{dir + "/" + e->d_name, {}, {}};
        struct stat sb;
        if (lstat(f.path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || !read_header(f.path, &f.head) ||
            f.head.file != full)
            continue;
        f.mtime = sb.st_mtim;
        found.push_back(std::move(f));
    }
    closedir(d);
    return found;
}

bool wants_copy(Buffer* bp)
{
    if (!bp->file_name[0] || !(bp->flags & BUF_CHANGED))
        return false;
    // Without its key an enciphered buffer's text must not reach the disk.
    if ((bp->modes & MDCRYPT) && bp->key[0] == 0)
        return false;
    Copy* c = find_copy(bp);
    return c == nullptr || c->stamp != bp->change_stamp;
}

bool put_chain(Line* lp, Line* stop)
{
    for (; lp && lp != stop; lp = lp->next)
        if (ffputline(lp->text, lp->used) != FILE_OK)
            return false;
    return true;
}

uint64_t check_chain(uint64_t h, Line* lp, Line* stop)
{
    for (; lp && lp != stop; lp = lp->next)
        h = crypt_check(h, lp->text, lp->used);
    return h;
}

// The check value of bp's whole text, as it will be enciphered.
uint64_t text_check(Buffer* bp)
{
    crypt_prime(bp);
    uint64_t h = crypt_check_start();
    h = check_chain(h, bp->narrow_top, nullptr);
    h = check_chain(h, bp->header->next, bp->header);
    return check_chain(h, bp->narrow_bottom, nullptr);
}

enum class Put { WRITTEN, TAKEN, FAILED };

// The whole text (what narrowing hides too) to a new private file that
// then takes the copy's name in one rename. A name not ours yet (`claim`)
// is taken only if no one took it meanwhile: TAKEN then, and nothing is
// left behind.
Put write_file(Buffer* bp, const std::string& path, const std::string& full, bool claim)
{
    std::string tmp = path + TEMP_MARK + std::to_string((long)getpid());
    unlink(tmp.c_str());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Put::FAILED;
    if (ffwopenfd(fd) != FILE_OK) {
        unlink(tmp.c_str());
        return Put::FAILED;
    }
    bool enciphered = (bp->modes & MDCRYPT) && bp->key[0];
    std::string head = std::string(MAGIC) + " " + std::to_string((long)getpid()) + (enciphered ? " 1 " : " 0 ");
    if (enciphered) {
        char hex[CHECK_DIGITS + 2];
        std::snprintf(hex, sizeof hex, "%016llx ", (unsigned long long)text_check(bp));
        head += hex;
    }
    head += full;
    cryptflag = FALSE;
    // Plain line feeds whatever $lterm says: the copy is read back by
    // lines, and a terminator of other bytes would end up in them.
    char oldterm[sizeof lterm];
    std::memcpy(oldterm, lterm, sizeof lterm);
    lterm[0] = 0;
    bool ok = ffputline(head.data(), (int)head.size()) == FILE_OK;
    if (enciphered)
        crypt_prime(bp);
    ok = ok && put_chain(bp->narrow_top, nullptr) && put_chain(bp->header->next, bp->header) &&
         put_chain(bp->narrow_bottom, nullptr);
    ok = ffsync() == FILE_OK && ok;
    ok = ffclose() == FILE_OK && ok;
    std::memcpy(lterm, oldterm, sizeof lterm);
    cryptflag = FALSE;
    if (ok && claim) {
        // A link fails where the name is there already, so two editors
        // pausing at once never share a name.
        if (link(tmp.c_str(), path.c_str()) == 0) {
            unlink(tmp.c_str());
        } else if (errno == EEXIST) {
            unlink(tmp.c_str());
            return Put::TAKEN;
        } else { // a file system without links
            struct stat sb;
            ok = lstat(path.c_str(), &sb) != 0 && rename(tmp.c_str(), path.c_str()) == 0;
        }
    } else if (ok) {
        ok = rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return Put::FAILED;
    }
    // The rename itself must reach the disk too.
    std::string dir = path.substr(0, path.rfind('/'));
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return Put::WRITTEN;
}

// The half-written copies of editors killed while writing one: the writer's
// process id ends the name, so a running writer's file is left alone.
void remove_dead_temps(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::size_t mark = std::strlen(TEMP_MARK);
    while (dirent* e = readdir(d)) {
        if (std::strncmp(e->d_name, name.c_str(), name.size()) != 0)
            continue;
        const char* rest = e->d_name + name.size();
        int n = copy_suffix(rest);
        if (n < 0 || std::strncmp(rest + n, TEMP_MARK, mark) != 0)
            continue;
        const char* digits = rest + n + mark;
        char* end;
        long pid = std::strtol(digits, &end, 10);
        if (end != digits && *end == 0 && pid != (long)getpid() && !running(pid))
            unlink((dir + "/" + e->d_name).c_str());
    }
    closedir(d);
}

void write_copy(Buffer* bp)
{
    std::string full = full_path(bp->file_name);
    std::string dir = state_dir();
    if (dir.empty())
        return;
    std::string base = copy_name(full);
    Copy* c = find_copy(bp);
    if (c && c->full != full) { // the buffer names another file now
        forget(bp);
        c = nullptr;
    }
    int oldquiet = ffquiet;
    ffquiet = TRUE; // the layer's own messages would not say what failed
    bool ok = make_dir(dir);
    if (ok)
        remove_dead_temps(dir, base);
    std::string path;
    if (ok && c) {
        path = c->path;
        ok = write_file(bp, path, full, false) == Put::WRITTEN;
    } else if (ok) {
        // The first free name: another editor's copy, running or waiting
        // for recover-file, is not ours to replace.
        ok = false;
        for (int i = 0; i < 100 && !ok; ++i) {
            path = dir + "/" + slot_name(base, i);
            struct stat sb;
            if (in_table(path) || lstat(path.c_str(), &sb) == 0)
                continue;
            Put put = write_file(bp, path, full, true);
            if (put == Put::FAILED)
                break;
            ok = put == Put::WRITTEN;
        }
    }
    ffquiet = oldquiet;
    if (!ok) {
        // Said once: the user must not believe the text is safe. It is
        // tried again at the next pause or burst of changes.
        if (!warned)
            mlwrite("%%Cannot write a recovery copy in %s", dir.c_str());
        warned = true;
        return;
    }
    warned = false;
    if (c == nullptr)
        copies.push_back({bp, path, full, bp->change_stamp, false});
    else
        c->stamp = bp->change_stamp;
}

} // namespace

void recovery_forget(Buffer* bp) { forget(bp); }

void recovery_init()
{
    copies.clear();
    changes_at_last = text_changes;
    warned = false;
}

std::string recovery_path(const char* fname)
{
    std::string dir = state_dir();
    if (dir.empty() || fname[0] == 0)
        return "";
    return dir + "/" + copy_name(full_path(fname));
}

bool recovery_due()
{
    if (!recoverflag)
        return false;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (wants_copy(bp))
            return true;
    return false;
}

bool recovery_many_changes() { return text_changes - changes_at_last >= (unsigned long)RECOVERY_CHANGES; }

void recovery_write()
{
    changes_at_last = text_changes;
    if (!recoverflag)
        return;
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        if (wants_copy(bp))
            write_copy(bp);
}

// A copy a dead editor left stays until it is recovered: only the user
// may decide that its text is not wanted.
void recovery_drop(Buffer* bp) { forget(bp); }

void recovery_notice(Buffer* bp)
{
    forget(bp); // its text is the file's now
    if (bp->file_name[0] == 0)
        return;
    // A dead editor's copy is told of first: its text is nowhere else.
    const Found* live = nullptr;
    bool dead = false;
    std::vector<Found> found = copies_of(full_path(bp->file_name));
    for (const Found& f : found) {
        if (in_table(f.path))
            continue; // this editor's own, for another buffer
        if (!live_other(f.head))
            dead = true;
        else if (live == nullptr || newer(f.mtime, live->mtime))
            live = &f;
    }
    if (dead)
        mlwrite("[Recovery copy of %s exists: M-X recover-file]", bp->file_name);
    else if (live)
        mlwrite("[%s is being edited by process %d]", bp->file_name, (int)live->head.pid);
}

namespace {

// The text of the copy at path into a detached ring of lines, deciphered
// with key when it is enciphered; *check gets the check value of what was
// read. FILE_EOF when all of it was read.
int read_copy(const std::string& path, char* key, Line* ring, long* nline, long* bytes, uint64_t* check)
{
    int s = ffropen(path.c_str());
    int len;
    cryptflag = FALSE;
    uint64_t start = 0;
    if (s == FILE_OK && ffgetline(&len) == FILE_OK) { // the header
        if (key[0]) {
            crypt_prime_key(key);
            start = crypt_check_start();
        }
        s = ffgetlines(ring, nline, bytes);
    }
    ffclose();
    cryptflag = FALSE;
    *check = check_chain(start, ring->next, ring);
    return s;
}

} // namespace

int recoverfile(int, int)
{
    Buffer* src = curbp;
    // The newest copy of a dead editor, or one read before for this buffer.
    const Found* pick = nullptr;
    std::vector<Found> found;
    if (src->file_name[0])
        found = copies_of(full_path(src->file_name));
    for (const Found& f : found) {
        bool adopted = false, ours = false;
        for (const Copy& c : copies)
            if (c.path == f.path) {
                ours = true;
                adopted = c.adopted && c.bp == src;
            }
        if ((ours && !adopted) || (!ours && live_other(f.head)))
            continue;
        if (pick == nullptr || newer(f.mtime, pick->mtime))
            pick = &f;
    }
    if (pick == nullptr) {
        mlwrite("%%No recovery copy of %s", src->file_name[0] ? src->file_name : src->name);
        return FALSE;
    }
    const std::string& path = pick->path;
    const Header& h = pick->head;
    // The text is read and checked before anything is shown: a wrong key
    // changes nothing, and the user can try again from the same place.
    char key[NKEY] = "";
    if (h.crypt) {
        int s = askekey(key);
        if (s != TRUE)
            return s;
    }
    Line* ring = lalloc(0);
    if (ring == nullptr) {
        wipekey(key, NKEY);
        return FALSE;
    }
    ring->next = ring->prev = ring;
    long nline = 0, bytes = 0;
    uint64_t check;
    int s = read_copy(path, key, ring, &nline, &bytes, &check);
    const char* fault = nullptr;
    if (s != FILE_EOF)
        fault = "%%Cannot read the recovery copy %s";
    else if (h.checked && check != h.check)
        fault = "%%Wrong encryption key for the recovery copy of %s";
    if (fault) {
        lfree_ring(ring);
        wipekey(key, NKEY);
        mlwrite(fault, s != FILE_EOF ? path.c_str() : src->file_name);
        return FALSE;
    }

    char bname[NBUFN];
    std::snprintf(bname, sizeof bname, "%.*s.recovered", NBUFN - 11, src->name);
    Buffer* bp = bfind(bname, FALSE, 0);
    int made = TRUE;
    if (bp == nullptr)
        bp = bfind(bname, TRUE, 0);
    else
        made = bclear(bp);
    // Beside the file's buffer, so the two can be compared.
    if (made == TRUE && bp == nullptr) {
        mlwrite("Cannot create buffer");
        made = FALSE;
    }
    if (made == TRUE && curwp->buffer != bp && (splitwind(TRUE, 1) != TRUE || swbuffer(bp) != TRUE))
        made = FALSE;
    if (made != TRUE) {
        lfree_ring(ring);
        wipekey(key, NKEY);
        return FALSE;
    }
    if (h.crypt) {
        bp->modes |= MDCRYPT;
        wipekey(bp->key, NKEY);
        std::memcpy(bp->key, key, NKEY);
        wipekey(key, NKEY);
    }
    if (ring->next != ring) { // the lines move into the empty buffer
        Line* hp = bp->header;
        hp->next = ring->next;
        hp->next->prev = hp;
        hp->prev = ring->prev;
        hp->prev->next = hp;
        ring->next = ring->prev = ring;
    }
    lfree_ring(ring);
    lnum_forget();
    windows_to_top(bp); // a window left on it from an earlier recovery too
    // Its text is in no file: leaving must warn.
    bp->flags |= BUF_CHANGED;
    // The writer is gone: the copy goes with the file's buffer's own copy
    // from now on (saved, deleted, or left at exit).
    if (!in_table(path))
        copies.push_back({src, path, h.file, 0, true});
    mlwrite("[Recovered %D line%s of %s]", nline, nline == 1 ? "" : "s", src->file_name);
    return TRUE;
}
