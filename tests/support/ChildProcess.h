// Running part of a test in a child process (fork), so that what that part
// does to its process (a file-size limit, an ignored signal, a mount
// namespace, another user) leaves the test process as it was. The child
// sends a text back through a pipe; assertions belong in the parent.
#pragma once

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velk_testing {

struct TChildOutcome {
    bool Exited = false; // false: ended by a signal
    int Status = -1;     // the exit status, or the signal
    std::string Report;  // what Body returned
};

// Runs Body in a forked child that exits 0 once Body's text is sent back
// (2 when Body threw). The child ends with _exit: no destructors, no
// atexit handlers, nothing of the parent's state is torn down twice.
inline TChildOutcome RunInChild(const std::function<std::string()>& Body)
{
    int Pipe[2];
    if (pipe(Pipe) != 0)
        throw std::runtime_error("cannot make a pipe");
    const pid_t Child = fork();
    if (Child < 0)
        throw std::runtime_error("cannot fork");
    if (Child == 0) {
        close(Pipe[0]);
        int Code = 0;
        std::string Report;
        try {
            Report = Body();
        } catch (const std::exception& E) {
            Report = std::string("the child threw: ") + E.what();
            Code = 2;
        }
        for (std::size_t Sent = 0; Sent < Report.size();) {
            const ssize_t N = write(Pipe[1], Report.data() + Sent, Report.size() - Sent);
            if (N <= 0)
                _exit(3);
            Sent += std::size_t(N);
        }
        _exit(Code);
    }
    close(Pipe[1]);
    TChildOutcome Outcome;
    char Buffer[4096];
    for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) != 0;) {
        if (N > 0)
            Outcome.Report.append(Buffer, std::size_t(N));
        else if (errno != EINTR)
            break;
    }
    close(Pipe[0]);
    int Status = 0;
    while (waitpid(Child, &Status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for the child");
    Outcome.Exited = WIFEXITED(Status);
    Outcome.Status = Outcome.Exited ? WEXITSTATUS(Status) : WTERMSIG(Status);
    return Outcome;
}

} // namespace velk_testing
