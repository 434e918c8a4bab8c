#include "file/crypt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "display/input.h"
#include "display/mlwrite.h"
#include "text/alloc.h"

int cryptflag;

void crypt_init() { cryptflag = FALSE; }

// The cipher's fixed values. Files are only readable with the same ones,
// so they never change.
constexpr uint32_t FOLD_LOW = 0x0fffffffu; // bits kept of the running key
constexpr int FOLD_SHIFT = 28;             // the top bits folded into them
constexpr uint32_t MULT = 11;              // key update multiplier
constexpr int32_t COUNT_LIMIT = 4093;      // the character counter wraps past this
constexpr int32_t START_KEY = 1013;        // running key after a reset

static int32_t ckey = START_KEY; // running key value
static int32_t ccount;           // character counter

static char cmdkey[NKEY]; // the "-k" key in stored form

// Keys must not outlive the process in memory that is handed back.
static void wipe_at_exit()
{
    for (Buffer* bp = bheadp; bp; bp = bp->next)
        wipe_buffer_key(bp);
    wipekey(cmdkey, NKEY);
    ckey = START_KEY;
    ccount = 0;
}

static void arm_exit_wipe()
{
    static bool armed;
    if (!armed) {
        armed = true;
        std::atexit(wipe_at_exit);
    }
}

void ecrypt(char* text, int length)
{
    if (text == nullptr) {
        ckey = START_KEY;
        ccount = 0;
        return;
    }
    for (int i = 0; i < length; ++i) {
        int c = (unsigned char)text[i];
        if (c < 32 || c > 126)
            continue; // control, DEL and 8-bit bytes pass, and leave the state alone
        uint32_t u = (uint32_t)ckey;
        uint32_t fold = (u & FOLD_LOW) ^ (u >> FOLD_SHIFT);
        int r = (int)(fold % 95);
        int out = ((r - (c - 32)) % 95 + 95) % 95 + 32;
        if (++ccount > COUNT_LIMIT)
            ccount = 0;
        ckey = (int32_t)(fold * MULT + (uint32_t)(c ^ out) + (uint32_t)ccount);
        text[i] = (char)out;
    }
}

int askekey(char* key)
{
    char reply[NKEY];
    // The key must not end up in a keyboard macro: what is recorded while
    // it is typed is taken out again, and a replay asks the keyboard.
    int savemode = kbdmode;
    int* mark = kbdptr;
    if (kbdmode == KBD_PLAY)
        kbdmode = KBD_STOP;
    int olddisinp = disinp;
    disinp = FALSE;
    int s = mlreply("Encryption String: ", reply, NKEY);
    disinp = olddisinp;
    if (savemode == KBD_RECORD && mark) {
        for (int* p = mark; p < kbdptr; ++p)
            *p = 0;
        kbdptr = kbdend = mark;
        kbdmode = KBD_RECORD; // a recording that filled up during the key goes on
    } else if (savemode == KBD_PLAY) {
        kbdmode = KBD_PLAY;
    }
    if (s != TRUE) {
        wipekey(reply, NKEY);
        return s;
    }
    if (reply[0] == 0) {
        mlwrite("%%Empty encryption key refused");
        return FALSE;
    }
    arm_exit_wipe();
    int len = (int)std::strlen(reply);
    ecrypt(nullptr, 0);
    ecrypt(reply, len);
    wipekey(key, NKEY);
    std::memcpy(key, reply, (size_t)len + 1);
    wipekey(reply, NKEY);
    mlwrite(" ");
    return TRUE;
}

int setekey(int, int) { return askekey(curbp->key); }

// Leaves the cipher in the state reached by processing the key, the same
// state the file was written from. The key goes through twice and so ends
// as it was; the state is the same from either form of it.
static void prime(char* key)
{
    int len = (int)std::strlen(key);
    ecrypt(nullptr, 0);
    ecrypt(key, len);
    ecrypt(nullptr, 0);
    ecrypt(key, len);
}

static void prime(Buffer* bp) { prime(bp->key); }

void crypt_prime_key(char* key)
{
    prime(key);
    cryptflag = TRUE;
}

// FNV-1a over the printable bytes of the plain text, which are all the key
// changes; the others pass the cipher as they are, line ends included, so
// how lines were cut on reading does not matter. It starts from the
// cipher's state after the key rather than from a fixed value: a check of
// the text alone would let anyone confirm a guess of the text without the
// key, which the enciphered text does not allow. With a key to try it
// tells no more than the text deciphered with that key, which reads as
// text or does not.
constexpr uint64_t FNV_BASIS = 1469598103934665603ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

uint64_t crypt_check_start()
{
    uint64_t h = FNV_BASIS;
    uint64_t state = (uint64_t)(uint32_t)ckey << 32 | (uint32_t)ccount;
    for (int i = 0; i < 8; ++i)
        h = (h ^ ((state >> (8 * i)) & 0xff)) * FNV_PRIME;
    return h;
}

uint64_t crypt_check(uint64_t h, const char* text, int length)
{
    for (int i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 32 && c <= 126)
            h = (h ^ c) * FNV_PRIME;
    }
    return h;
}

int crypt_prime(Buffer* bp)
{
    cryptflag = FALSE;
    if (!(bp->modes & MDCRYPT) || bp->key[0] == 0)
        return FALSE;
    prime(bp);
    cryptflag = TRUE;
    return TRUE;
}

int resetkey()
{
    cryptflag = FALSE;
    if (!(curbp->modes & MDCRYPT))
        return TRUE;
    if (curbp->key[0] == 0) {
        int s = setekey(FALSE, 0);
        if (s != TRUE)
            return s;
    }
    cryptflag = TRUE;
    prime(curbp);
    return TRUE;
}

int cmdline_key(char* arg)
{
    int len = (int)std::strlen(arg);
    wipekey(cmdkey, NKEY);
    if (len == 0)
        return FALSE;
    arm_exit_wipe();
    if (len > NKEY - 1)
        len = NKEY - 1;
    std::memcpy(cmdkey, arg, (size_t)len);
    cmdkey[len] = 0;
    ecrypt(nullptr, 0);
    ecrypt(cmdkey, len);
    wipekey(arg, (int)std::strlen(arg));
    return TRUE;
}

void apply_cmdline_key(Buffer* bp)
{
    if (cmdkey[0] == 0)
        return;
    bp->modes |= MDCRYPT;
    wipekey(bp->key, NKEY);
    std::memcpy(bp->key, cmdkey, NKEY);
}
