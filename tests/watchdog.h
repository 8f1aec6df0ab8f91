// Test helper: ends the test program with a message when a piece of a test has not returned in
// time, so that a read that waits forever (on a named pipe, say) fails the run instead of stalling
// it. Header-only, for test executables with and without the GUI support library.
#pragma once

#include <csignal>
#include <unistd.h>

class ScopedWatchdog {
public:
    explicit ScopedWatchdog(unsigned seconds = 60) {
        std::signal(SIGALRM, [](int) {
            static const char text[] = "\nwatchdog: a step of the test did not return; it would "
                                       "wait forever\n";
            [[maybe_unused]] const auto written = ::write(2, text, sizeof text - 1);
            _exit(3);
        });
        alarm(seconds);
    }
    ~ScopedWatchdog() { alarm(0); }
    ScopedWatchdog(const ScopedWatchdog&) = delete;
    ScopedWatchdog& operator=(const ScopedWatchdog&) = delete;
};
