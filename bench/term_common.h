// Pieces the pseudo-terminal benchmarks share.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

// Whether prog can be run from the PATH.
inline bool have(const char* prog)
{
    std::string cmd = std::string("command -v ") + prog + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The editor binary named on the command line, made absolute: the programs
// run in a scratch directory. Null, having said why, when there is none;
// the caller frees it.
inline char* editor_binary(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s quelt-binary\n", argv[0]);
        return nullptr;
    }
    char* self = realpath(argv[1], nullptr);
    if (self == nullptr)
        std::perror(argv[1]);
    return self;
}

// Ends a program started in a pseudo-terminal and closes its side.
inline void stop_child(pid_t pid, int fd)
{
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fd);
}
