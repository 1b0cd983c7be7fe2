#pragma once

#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Runs `body` in a child process, so that a limit set there stays there and a call that would
// block for ever is ended: the child is killed after `seconds`. Gives its exit code (what
// `body` returned, 100 for an exception), or minus the signal that ended it.
inline int inChildProcess(const std::function<int()> &body, unsigned seconds = 1)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(seconds);
        int code = 100;
        try {
            code = body();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "exception in the child: %s\n", e.what());
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
