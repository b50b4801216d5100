// SPDX-License-Identifier: MIT
#include "support/terminal_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "support/pty_pair.h"

std::string RunOnTerminal(std::vector<std::string> argv, unsigned short columns,
                          double timeoutSeconds) {
    PtyPair pty;
    if (pty.Master() < 0 || pty.SlavePath().empty()) {
        return "";
    }
    const int master = pty.Master();
    winsize size{};
    size.ws_row = 40;
    size.ws_col = columns;
    ioctl(master, TIOCSWINSZ, &size);
    const std::string& slave = pty.SlavePath();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int fd = open(slave.c_str(), O_RDWR);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    std::string output;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{master, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) {
            continue;
        }
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) {
            break;  // the last holder of the slave side has gone
        }
        output.append(buffer, static_cast<size_t>(count));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return output;
}
