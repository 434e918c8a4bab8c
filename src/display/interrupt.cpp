#include "display/interrupt.h"

#include <ctime>

#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "text/records.h"

void (*intr_hangup)();
int intr_period_ms = 5;

static int aborted;
static int abortbyte = 7;
static int countdown;
static long long lastpoll; // milliseconds of the last look at the terminal, or of the last key read

// Reading the clock on every question would cost more than many loop
// bodies: it is read once in this many.
constexpr int ASKS_PER_CLOCK = 32;

static long long now_ms()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void intr_setkey(int code)
{
    if (code >= 0 && code < 256)
        abortbyte = code;
    else if ((code & ~0xff) == KEY_CTRL)
        abortbyte = (code & 0xff) ^ 0x40;
    else
        abortbyte = -1;
}

int intr_stop()
{
    mlwrite("[Aborted]");
    return ABORT;
}

// The work starts now: keys typed in its first few milliseconds are left
// to whoever reads them next, as if the editor had not been busy.
void intr_reset()
{
    aborted = FALSE;
    lastpoll = now_ms();
}

int interrupted()
{
    if (--countdown > 0)
        return aborted;
    countdown = ASKS_PER_CLOCK;
    if (hupsig) {
        if (intr_hangup)
            intr_hangup();
        aborted = TRUE;
    }
    if (aborted)
        return TRUE;
    long long t = now_ms();
    if (t - lastpoll < intr_period_ms)
        return FALSE;
    lastpoll = t;
    if (abortbyte >= 0 && term.take_abort && term.take_abort(abortbyte))
        aborted = TRUE;
    return aborted;
}
