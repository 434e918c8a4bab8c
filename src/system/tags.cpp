#include "system/tags.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "display/input.h"
#include "display/interrupt.h"
#include "display/mlwrite.h"
#include "edit/motion.h"
#include "edit/word.h"
#include "file/filecmd.h"
#include "text/alloc.h"
#include "text/flags.h"

TagsFile* tag_head;
TagsFile* tag_current;
int tag_same_file;
int tag_found;

constexpr int NTAGLINE = 512; // one tags line; the rest of a longer one is skipped
constexpr int NTAGPAT = 128;  // the pattern text as read
constexpr int NTAGTEXT = 64;  // the converted pattern that is searched for

static int tagclass(int c)
{
    if (c == '_')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + c - 'A';
    if (c >= 'a' && c <= 'z')
        return 27 + c - 'a';
    return -1;
}

// One line of the tags file, at most size - 1 bytes of it; the rest of a
// longer line is read past and *cut set. False at the end of the file.
static bool readline(std::FILE* fp, char* buf, int size, bool* cut)
{
    int c, n = 0;
    *cut = false;
    while ((c = std::getc(fp)) != EOF && c != '\n') {
        if (n < size - 1)
            buf[n++] = (char)c;
        else {
            *cut = true;
            if (interrupted()) // a line of gigabytes is long work too
                break;
        }
    }
    buf[n] = 0;
    return c != EOF || n > 0 || *cut;
}

// Opens a tags file for reading. Only a regular file will do: a FIFO
// would block the open and a device could be endless. ABORT after the
// report for anything else; FALSE, silently, when there is none.
static int opentags(const char* name, std::FILE** fp)
{
    // Close-on-exec: shell commands have no business with it.
    int fd;
    do
        fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FALSE;
    struct stat sb {};
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        close(fd);
        mlwrite("%%Not a regular file: %s", name);
        return ABORT;
    }
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0)
        fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    *fp = fdopen(fd, "r");
    if (*fp == nullptr) {
        close(fd);
        return FALSE;
    }
    return TRUE;
}

// Opens dir + "tags" and puts a record in front (ABORT: not a regular file).
static int newtags(const char* dir)
{
    TagsFile* t = (TagsFile*)room(sizeof(TagsFile));
    if (t == nullptr) {
        mlwrite("[OUT OF MEMORY]");
        return FALSE;
    }
    std::memset(t, 0, sizeof *t);
    bytecopy(t->dir, dir, NFILEN - 1);
    std::string name = std::string(t->dir) + "tags";
    int s = opentags(name.c_str(), &t->file);
    if (s != TRUE) {
        rfree(t);
        return s;
    }
    t->next = tag_head;
    tag_head = t;
    tag_current = t;
    bytecopy(t->return_file, curbp->file_name, NFILEN);
    for (long& at : t->index)
        at = -1;
    return TRUE;
}

int lookup()
{
    char dir[NFILEN];
    bytecopy(dir, curbp->file_name, NFILEN - 1);
    char* slash = std::strrchr(dir, '/');
    if (slash)
        *slash = 0;
    else
        std::strcpy(dir, ".");
    std::strcat(dir, "/"); // at most the "/" just taken off
    for (TagsFile* t = tag_head; t; t = t->next)
        if (std::strcmp(t->dir, dir) == 0) {
            tag_current = t;
            return TRUE;
        }
    return newtags(dir);
}

// Builds tag_current's index once; ABORT when stopped.
int fix_index()
{
    TagsFile* t = tag_current;
    if (t->indexed)
        return TRUE;
    mlwrite("[Indexing 'tags' file, please wait...]");
    char line[NTAGLINE];
    bool cut;
    int last = -1;
    std::rewind(t->file); // an index stopped half-way starts again
    for (int c = 0; c < NTAGINDEX; ++c)
        t->index[c] = -1;
    for (;;) {
        long at = std::ftell(t->file);
        bool more = readline(t->file, line, sizeof line, &cut);
        if (interrupted())
            return intr_stop();
        if (!more)
            break;
        int c = tagclass((unsigned char)line[0]);
        if (c != last && c >= 0)
            t->index[c] = at;
        last = c;
    }
    t->indexed = 1;
    return TRUE;
}

// The pattern text without its delimiters, anchors and escapes. A text
// cut short when it was read has lost its closing delimiter already.
static void convert(char* pattern, bool whole)
{
    int len = (int)std::strlen(pattern);
    if (len < 2) {
        pattern[0] = 0;
        return;
    }
    std::memmove(pattern, pattern + 2, len - 1);
    len -= 2;
    if (whole && len > 0) {
        pattern[--len] = 0;
        if (len > 0 && pattern[len - 1] == '$')
            pattern[--len] = 0;
    }
    int out = 0;
    for (int i = 0; i < len; ++i) {
        if (pattern[i] == '\\') {
            if (++i == len)
                break;
        }
        pattern[out++] = pattern[i];
    }
    pattern[out < NTAGTEXT ? out : NTAGTEXT] = 0;
}

void alterpattern(char* pattern) { convert(pattern, true); }

// Plain, case-sensitive search from the point; the point moves to the
// start of the match.
static bool scan(const char* text)
{
    std::string_view want(text);
    Line* lp = curwp->point_line;
    int off = curwp->point_off;
    for (; lp != curbp->header; lp = lp->next, off = 0) {
        std::string_view have(lp->text, lp->used);
        std::size_t at = have.find(want, off);
        if (at != std::string_view::npos) {
            curwp->point_line = lp;
            curwp->point_off = (int)at;
            curwp->flags |= WIN_MOVE;
            return true;
        }
    }
    return false;
}

static void go_back(TagsFile* t)
{
    if (t->return_file[0])
        getfile(t->return_file, TRUE);
}

static int notfound(const char* msg, int cont)
{
    if (cont)
        go_back(tag_current);
    mlwrite(msg, tag_current->word);
    return FALSE;
}

static int malformed()
{
    mlwrite("[Bad 'tags' entry for '%s']", tag_current->word);
    return FALSE;
}

static int tagger(const char* msg, int cont)
{
    TagsFile* t = tag_current;
    mlwrite("[Tagging '%s'...]", t->word);
    std::size_t wlen = std::strlen(t->word);
    char line[NTAGLINE];
    bool cut;
    for (;;) {
        bool more = readline(t->file, line, sizeof line, &cut);
        if (interrupted())
            return intr_stop();
        if (!more)
            return notfound(msg, cont);
        int c = std::strncmp(t->word, line, wlen);
        if (c > 0)
            continue;
        if (c == 0 && line[wlen] == '\t')
            break;
        return notfound(msg, cont);
    }

    // name, file and pattern, separated by white space
    const char* p = line + wlen;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* file = p;
    while (*p && *p != ' ' && *p != '\t')
        ++p;
    std::size_t flen = p - file;
    while (*p == ' ' || *p == '\t')
        ++p;
    char pattern[NTAGPAT];
    bool whole = !cut && std::strlen(p) < sizeof pattern;
    bytecopy(pattern, p, sizeof pattern - 1);
    if (flen == 0 || flen >= NFILEN || (whole && std::strlen(pattern) < 3))
        return malformed();
    convert(pattern, whole);

    std::string path(file, flen);
    if (std::strcmp(t->dir, "./") != 0 && path.find('/') == std::string::npos)
        path = t->dir + path;
    if (path.size() >= NFILEN)
        return malformed();

    tag_same_file = path == curbp->file_name;
    if (!tag_same_file && getfile(path.c_str(), TRUE) != TRUE)
        return FALSE;

    if (tag_same_file && !cont)
        setmark(FALSE, 0);
    gotoline(TRUE, 1);
    if (scan(pattern))
        return scan(t->word) ? TRUE : FALSE;
    if (tag_same_file && !cont)
        swapmark(FALSE, 0);
    else
        go_back(t);
    mlwrite("[Failed to tag '%s']", t->word);
    return FALSE;
}

// Back to the first character of the word the point is in.
static void backupword()
{
    while (curwp->point_off > 0 && isinword(lgetc(curwp->point_line, curwp->point_off - 1)))
        --curwp->point_off;
}

// The word characters from the point, at most size - 1 of them.
static void restword(char* buf, int size)
{
    Line* lp = curwp->point_line;
    int n = 0;
    for (int i = curwp->point_off; i < lp->used && n < size - 1 && isinword(lgetc(lp, i)); ++i)
        buf[n++] = lp->text[i];
    buf[n] = 0;
}

int tagword(int, int)
{
    Line* lp = curwp->point_line;
    int off = curwp->point_off;
    if (restflag)
        return resterr();
    // Whatever fails below, re-tag-word must not go on with it.
    tag_found = FALSE;
    int s = lookup();
    if (s != TRUE) {
        if (s == FALSE)
            mlwrite("[Sorry, can't find any 'tags']");
        return FALSE;
    }
    TagsFile* t = tag_current;
    if (inword()) {
        backupword();
        restword(t->word, 30);
        curwp->point_off = off;
    } else if (mlreply("Word to tag: ", t->word, 30) != TRUE) {
        return FALSE;
    }
    s = fix_index();
    curwp->point_line = lp;
    curwp->point_off = off;
    if (s != TRUE)
        return s;

    int c = tagclass((unsigned char)t->word[0]);
    if (c < 0 || t->index[c] < 0) {
        mlwrite("[No tag entry for '%s' found]", t->word);
        return FALSE;
    }
    std::fseek(t->file, t->index[c], SEEK_SET);
    bytecopy(t->return_file, curbp->file_name, NFILEN);
    tag_found = tagger("[No tag entry for '%s' found]", FALSE);
    return tag_found;
}

int retagword(int, int)
{
    if (restflag)
        return resterr();
    if (tag_current == nullptr || tag_current->return_file[0] == 0 || tag_found != TRUE)
        return FALSE;
    return tagger("[No additional tag entry for '%s' found]", TRUE);
}

int backtagword(int, int)
{
    if (restflag)
        return resterr();
    TagsFile* t = tag_current;
    if (t == nullptr || t->return_file[0] == 0)
        return TRUE;
    if (tag_same_file)
        swapmark(FALSE, 0);
    else
        getfile(t->return_file, TRUE);
    t->return_file[0] = 0;
    return TRUE;
}

void tags_free()
{
    while (tag_head) {
        TagsFile* t = tag_head;
        tag_head = t->next;
        std::fclose(t->file);
        rfree(t);
    }
    tag_current = nullptr;
    tag_same_file = 0;
    tag_found = 0;
}
