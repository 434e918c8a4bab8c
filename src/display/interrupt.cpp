#include "display/interrupt.h"

#include <ctime>

#include "display/mlwrite.h"
#include "display/tcap.h"
#include "display/term.h"
#include "text/records.h"

void (*intr_hangup)();
int intr_period_ms = 5;

int intr_countdown, intr_aborted, intr_hold;
static int abortbyte = 7;
static long long lastpoll; // microseconds of the last look at the terminal, or of the last key read

// Reading the clock on every question would cost more than many loop
// bodies, so it is read once in `asks` questions: the number doubles while
// questions come fast and drops to one when they come slowly, so a loop
// with a heavy body is still looked at in time.
static int asks = 1;
static long long lastclock;
constexpr int MAXASKS = 1024;
constexpr long long FAST_US = 50;

static long long now_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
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
    intr_aborted = FALSE;
    lastpoll = lastclock = now_us();
    asks = intr_countdown = 1;
}

int intr_poll()
{
    if (hupsig) {
        if (intr_hangup)
            intr_hangup();
        intr_aborted = TRUE;
    }
    if (intr_aborted) {
        intr_countdown = asks;
        return TRUE;
    }
    long long t = now_us();
    if (t - lastclock < FAST_US)
        asks = asks < MAXASKS ? asks * 2 : MAXASKS;
    else
        asks = 1;
    lastclock = t;
    intr_countdown = asks;
    if (t - lastpoll < intr_period_ms * 1000LL)
        return FALSE;
    lastpoll = t;
    if (abortbyte >= 0 && term.take_abort && term.take_abort(abortbyte))
        intr_aborted = TRUE;
    return intr_aborted;
}
