// Pieces the pseudo-terminal benchmarks share.
#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Starts argv in a pseudo-terminal of rows x cols, in dir, which is also
// its HOME, with TERM xterm. Its process; *fd is the terminal's side.
inline pid_t start_in_pty(const std::vector<std::string>& argv, int rows, int cols, const std::string& dir, int* fd)
{
    winsize ws{};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    pid_t pid = forkpty(fd, nullptr, nullptr, &ws);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("TERM", "xterm", 1);
        setenv("HOME", dir.c_str(), 1);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}
