#include <cstdio>
#include <cstring>

#include "command/loop.h"
#include "macro/vars.h"

// What --help prints: enough to start, to find the files and to leave.
static constexpr char usage[] = R"(usage: quelt [options] [file ...]
       quelt [options] -        edit standard input (keys come from the terminal)

Each file becomes a buffer, read when it is first shown.

  +n, -gn      go to line n              -pn       then to character n of it
  -sTEXT       search for TEXT           -v        view (read-only) mode for the
  -c           cancel -v for later files           files that follow
  -kKEY        encryption key for the files that follow
  -r           restricted mode: no shell, no file or tag commands
  -i$var value set a variable            @file     run a startup file
  -e           run the startup file error.cmd
  --help       print this and exit       --version print the version and exit
Other options are ignored.

The startup file .queltrc (unless @file or -e ran one) and the help file
quelt.hlp are looked for in HOME (the startup file only), the current
directory, each directory of PATH, /usr/local/ and /usr/lib/; the help file
then in ../share/quelt/ beside the program. One found in the current
directory or along PATH runs at start only when it is yours (or root's)
and not writable by others.

Keys: ^X means Control-X, M-X means Escape then X.
  M-?  the help file        ^G  cancel          ^X^S save
  ^X^C leave (asks about changed buffers)      M-Z  save all and leave
)";

int main(int argc, char** argv)
{
    // These two answer and end before the terminal is touched.
    for (int i = 1; i < argc; ++i) {
        bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            if (help)
                std::fputs(usage, stdout);
            else
                std::printf("quelt (%s) %s\n", gtenv("progname"), gtenv("version"));
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return quelt_main(argc, argv);
}
