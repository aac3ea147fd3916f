// A step that may end the program, run in a child process: the machine
// image is shared, so the parent reads afterwards what the child left.
#pragma once
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace pc_test {

// The child's exit code; -1 when f returned, -2 when a signal ended it.
inline int child_exit_status(const std::function<void()>& f) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        f();
        _exit(200);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st)) return -2;
    return WEXITSTATUS(st) == 200 ? -1 : WEXITSTATUS(st);
}

} // namespace pc_test
