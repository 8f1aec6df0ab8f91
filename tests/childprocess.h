// Test helper: runs a piece of a test in a forked child process, optionally as an ordinary user
// and under resource limits, so that dropped rights and lowered limits never leak into the rest
// of the run. Header-only, for test executables with and without the GUI support library.
#pragma once

#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildUser {
    uid_t Uid = 65534;
    gid_t Gid = 65534;
    std::vector<gid_t> Groups; // supplementary groups
};

// The nobody user, with the given supplementary groups.
inline ChildUser OrdinaryUser(std::vector<gid_t> groups = {}) {
    return ChildUser{65534, 65534, std::move(groups)};
}

// Files may grow to `bytes` only; a write beyond fails with EFBIG instead of ending the process.
inline void LimitFileSize(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Starts the body in a forked child, optionally as `user` and under `limits`, and returns at once
// with its process id (or -1): for a test that stops the child at a point of its choosing.
// WaitForChild gives its result as RunInChild does.
inline pid_t StartChild(const std::function<int()>& body, std::optional<ChildUser> user = {},
                        const std::function<void()>& limits = {}) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (user) {
        if (setgroups(user->Groups.size(), user->Groups.data()) != 0 || setgid(user->Gid) != 0 ||
            setuid(user->Uid) != 0)
            _exit(90);
    }
    if (limits)
        limits();
    int code = 91;
    try {
        code = body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "child raised: %s\n", e.what());
        code = 92;
    } catch (...) {
        code = 92;
    }
    std::fflush(nullptr);
    _exit(code);
}

inline int WaitForChild(pid_t pid) {
    if (pid < 0)
        return 93;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The body's result is the child's exit code; 90 to 93 mean the child could not be set up or the
// body raised. A child killed by a signal gives 128 plus the signal.
inline int RunInChild(const std::function<int()>& body, std::optional<ChildUser> user = {},
                      const std::function<void()>& limits = {}) {
    return WaitForChild(StartChild(body, std::move(user), limits));
}
