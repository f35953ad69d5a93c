// The started process's status, from real child processes that end in each
// of the ways the demo's process can.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "ptc_fullscreen_logic.h"

namespace {

enum child_end { exit_0, exit_1, exit_255, killed, terminated, crashed, killed_by_parent };

struct wait_case {
    const char *name;
    child_end end;
    int status;
};

pid_t start_child(child_end end) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    switch (end) {
        case exit_0:
            _exit(0);
        case exit_1:
            _exit(1);
        case exit_255:
            _exit(255);
        case killed:
            raise(SIGKILL);
            break;
        case terminated:
            raise(SIGTERM);
            break;
        case crashed:
            signal(SIGSEGV, SIG_DFL);
            raise(SIGSEGV);
            break;
        case killed_by_parent:
            pause();
            break;
    }
    _exit(99);
}

TEST(FullscreenWait, StatusOfTheStartedProcess) {
    const wait_case cases[] = {
        {"exit 0 (a full run)", exit_0, 0},
        {"exit 1 (Escape, or a failure in the demo)", exit_1, 0},
        {"exit 255", exit_255, 0},
        {"SIGKILL", killed, 255},
        {"SIGTERM", terminated, 255},
        {"SIGSEGV", crashed, 255},
        {"killed from outside while it runs", killed_by_parent, 255},
    };
    for (const wait_case &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t pid = start_child(c.end);
        ASSERT_GT(pid, 0);
        if (c.end == killed_by_parent) {
            usleep(20000);
            kill(pid, SIGKILL);
        }
        EXPECT_EQ(ptc_fullscreen_wait(pid), c.status);
    }
}

TEST(FullscreenWait, NoSuchChild) {
    EXPECT_EQ(ptc_fullscreen_wait(getpid()), 255);
}

}  // namespace
