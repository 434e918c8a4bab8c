#include "macro/cmdline.h"

#include "command/complete.h"
#include "display/mlwrite.h"
#include "text/records.h"

int clexec;

int namedcmd(int f, int n)
{
    CommandFn fn = getname(": ");
    if (fn == nullptr) {
        mlwrite("[No such function]");
        return FALSE;
    }
    return fn(f, n);
}
