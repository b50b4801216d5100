// SPDX-License-Identifier: MIT
#include "support/process.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "support/child_process.h"
#include "support/file_contents.h"
#include "support/scratch_dir.h"

ProcessResult RunProcess(const std::vector<std::string>& argv, double timeoutSeconds) {
    ProcessResult result;
    const ScratchDir dir;
    const std::string outPath = dir.Path("out");
    const std::string errPath = dir.Path("err");

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (SpawnProcess(argv, outPath, errPath, &pid) != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }

    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() > timeoutSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.exitCode = ExitCodeOf(status);
    result.out = ReadText(outPath);
    result.err = ReadText(errPath);
    return result;
}
