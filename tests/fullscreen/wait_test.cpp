// The started process's part after the fork, with real processes: its
// status for each way the demo's process can end, and the signals it passes
// on instead of dying of them.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <cstdlib>

#include "ptc_guard.h"
#include "test_case.h"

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

const wait_case wait_cases[] = {
    {"exit 0 (a full run)", exit_0, 0},
    {"exit 1 (Escape, or a failure in the demo)", exit_1, 0},
    {"exit 255", exit_255, 0},
    {"SIGKILL", killed, 255},
    {"SIGTERM", terminated, 255},
    {"SIGSEGV", crashed, 255},
    {"killed from outside while it runs", killed_by_parent, 255},
};

class FullscreenWaitStatus : public testing::TestWithParam<wait_case> {};

TEST_P(FullscreenWaitStatus, OfTheStartedProcess) {
    const wait_case &c = GetParam();
    pid_t pid = start_child(c.end);
    ASSERT_GT(pid, 0);
    if (c.end == killed_by_parent) {
        usleep(20000);
        kill(pid, SIGKILL);
    }
    EXPECT_EQ(ptc_guard_wait(pid), c.status);
    EXPECT_EQ(waitpid(pid, nullptr, 0), pid) << "the wait must leave the child to be reaped here";
}

INSTANTIATE_TEST_SUITE_P(Ends, FullscreenWaitStatus, testing::ValuesIn(wait_cases), test_case_name);

TEST(FullscreenWait, NoSuchChild) {
    EXPECT_EQ(ptc_guard_wait(getpid()), 255);
}

// The started process's part after the fork, with a real demo stand-in: the
// signals that reach it, or both, from outside.
enum signal_target { to_started, to_both };

struct signal_case {
    const char *name;
    int sig;  // 0: none, the stand-in exits 0 by itself
    signal_target target;
    bool hup_ignored;  // started under nohup; SIGHUP to both goes first
    int demo_signal;   // what the demo's stand-in dies of; 0: it exits
    int status;
};

// In the started process's stand-in, once the demo's has ended: says 'S' on
// the pipe, so that the test sends one more signal, and waits until that is
// pending. Reports 'R' when it was held there, 'I' when it interrupted the
// wait instead, 'T' when none came in 5 s.
void restore_under_signals(void *arg) {
    int fd = *static_cast<int *>(arg);
    char report = 'S';
    if (write(fd, &report, 1) != 1) return;
    report = 'T';
    for (int i = 0; i < 500 && report == 'T'; i++) {
        timespec pause_10ms{0, 10 * 1000 * 1000};
        sigset_t pending;
        if (nanosleep(&pause_10ms, nullptr) != 0)
            report = 'I';
        else if (sigpending(&pending) == 0 && sigismember(&pending, SIGTERM))
            report = 'R';
    }
    ssize_t written = write(fd, &report, 1);
    (void)written;
}

// Forks the started process's stand-in, which forks the demo's and then does
// what the kit does. The demo's stand-in writes its pid on the pipe.
pid_t start_pair(const signal_case &c, int fd) {
    pid_t started = fork();
    if (started != 0) return started;
    setpgid(0, 0);
    if (c.hup_ignored) signal(SIGHUP, SIG_IGN);
    ptc_guard_signals saved;
    ptc_guard_signals_catch(&saved);
    pid_t demo = fork();
    if (demo == 0) {
        ptc_guard_signals_restore(&saved);
        pid_t self = getpid();
        if (write(fd, &self, sizeof self) != sizeof self) _exit(98);
        if (c.sig == 0) _exit(0);
        for (;;)
            pause();
    }
    if (demo < 0) _exit(97);
    ptc_guard_wait_then_exit(demo, &saved, restore_under_signals, &fd);
}

// Reads `size` bytes, waiting 10 s at most: false when they do not come.
bool read_bounded(int fd, void *data, size_t size) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1 && read(fd, data, size) == static_cast<ssize_t>(size);
}

// Waits up to 10 s for `pid`; false if it does not end.
bool wait_bounded(pid_t pid, int *status) {
    for (int i = 0; i < 1000; i++) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        usleep(10000);
    }
    return false;
}

// Whatever a failed case leaves running: both stand-ins share a group, which
// keeps its id from going to anyone else until both are reaped.
struct pair_cleanup {
    pid_t started;
    ~pair_cleanup() {
        if (started <= 0) return;
        kill(-started, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
};

const signal_case signal_cases[] = {
    {"Ctrl-C: SIGINT to both", SIGINT, to_both, false, SIGINT, 255},
    {"SIGQUIT to the started process alone", SIGQUIT, to_started, false, SIGQUIT, 255},
    {"SIGTERM to the started process alone", SIGTERM, to_started, false, SIGTERM, 255},
    {"under nohup: SIGHUP to both stays ignored, then SIGTERM", SIGTERM, to_started, true, SIGTERM,
     255},
    {"no signal: the demo exits by itself", 0, to_started, false, 0, 0},
};

class FullscreenWaitSignals : public testing::TestWithParam<signal_case> {};

TEST_P(FullscreenWaitSignals, PassedOnAndTheRestoreRunsToItsEnd) {
    const signal_case &c = GetParam();
    // The demo's stand-in, left unreaped by the started one, comes here when
    // that ends: its real end can be checked.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t started = start_pair(c, fds[1]);
    ASSERT_GT(started, 0);
    pair_cleanup cleanup{started};
    close(fds[1]);
    pid_t demo = 0;
    ASSERT_TRUE(read_bounded(fds[0], &demo, sizeof demo));
    if (c.hup_ignored) kill(-started, SIGHUP);
    if (c.sig != 0) kill(c.target == to_both ? -started : started, c.sig);
    char restoring = 0;
    ASSERT_TRUE(read_bounded(fds[0], &restoring, 1)) << "the demo's process did not end";
    ASSERT_EQ(restoring, 'S');
    kill(started, SIGTERM);

    int status = 0;
    ASSERT_TRUE(wait_bounded(started, &status)) << "the started process did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "the started process died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    char report = 0;
    EXPECT_TRUE(read_bounded(fds[0], &report, 1));
    EXPECT_EQ(report, 'R') << "I: the restore was interrupted; T: the signal was lost";
    close(fds[0]);

    int demo_status = 0;
    ASSERT_EQ(waitpid(demo, &demo_status, 0), demo)
        << "the demo's process was reaped before the started process ended";
    cleanup.started = 0;
    if (c.demo_signal == 0) {
        EXPECT_TRUE(WIFEXITED(demo_status));
    } else {
        ASSERT_TRUE(WIFSIGNALED(demo_status));
        EXPECT_EQ(WTERMSIG(demo_status), c.demo_signal);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, FullscreenWaitSignals, testing::ValuesIn(signal_cases),
                         test_case_name);

}  // namespace
