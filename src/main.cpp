/*
 * Answers --help and --version on standard output and leaves any other command line to quelt_main,
 * whose result becomes the exit status.
 */
#include <cstdio>
#include <cstring>

#include "command/loop.h"
#include "macro/vars.h"

// What --help prints: enough to start, to find the files and to leave.
static constexpr char usage[] = R"(usage: quelt [options] [file ...]
       quelt [options] -      edit standard input; keys come from the terminal

Each file becomes a buffer, read when it is first shown.
  +n, -gn        go to line n              -pn   then to character n of it
  -sTEXT         search for TEXT           -r    restricted mode
  -v             view (read-only) mode for the files that follow; -c ends it
  -kKEY          encryption key for the files that follow
  -i$var value   set a variable            @file run this startup file
  -e             run the startup file error.cmd
  --help         print this and exit       --version  print the version
Other options are ignored.

The startup file .queltrc (unless @file or -e ran one) is looked for in
HOME, the current directory, each directory of PATH, /usr/local/ and
/usr/lib/; one in the current directory or along PATH runs only when it is
yours (or root's) and not writable by others. The help file quelt.hlp is
looked for in the same places but HOME, then in ../share/quelt/ beside the
program.

Keys: ^X is Control-X, M-X is Escape then X. M-? shows the help file,
^G cancels, ^X^S saves, ^X^C leaves (asking about unsaved changes), M-Z
saves every changed buffer and leaves.
)";

int main(int argc, char** argv)
{
    // These two answer and end before the terminal is touched.
    for (int i = 1; i < argc; ++i) {
        // Arguments are compared whole and in order, so either flag counts even after file names,
        // and the first one found wins: "a.txt --version --help" prints the version.
        bool help = std::strcmp(argv[i], "--help") == 0;
        if (help || std::strcmp(argv[i], "--version") == 0) {
            // fputs adds no newline of its own; the usage text already ends with one.
            if (help)
                std::fputs(usage, stdout);
            else
                std::printf("quelt (%s) %s\n", gtenv("progname"), gtenv("version"));
            // Output is buffered, so a write error may show only at the flush; ferror also catches
            // one from the printing above. Either gives status 1, which tells a calling script
            // that the text may be incomplete.
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    return quelt_main(argc, argv);
}
