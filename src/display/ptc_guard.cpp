#include "ptc_guard.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

int ptc_guard_wait(pid_t pid) {
    for (;;) {
        siginfo_t info{};
        // WNOWAIT: the child stays a zombie, its pid taken, until this
        // process ends; a signal passed on after it ended then reaches no
        // stranger.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0)
            return info.si_code == CLD_EXITED ? 0 : 255;
        if (errno != EINTR) return 255;
    }
}

static const int ptc_guard_ending_signals[4] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Where the handler passes signals on: 0 until the fork has returned in the
// started process. A signal that comes before is kept in
// ptc_guard_early and passed on then. Both are read by handlers in
// whichever thread takes the signal (the sound library has threads of its
// own), hence atomics.
static std::atomic<pid_t> ptc_guard_target;
static std::atomic<int> ptc_guard_early;

static void ptc_guard_pass_on(int sig) {
    int saved_errno = errno;
    // Stored first: either the handler sees the target, or the started
    // process, which sets the target and then reads this, sees the signal.
    ptc_guard_early.store(sig);
    pid_t to = ptc_guard_target.load();
    if (to > 0) kill(to, sig);
    errno = saved_errno;
}

static void ptc_guard_ending_set(sigset_t *set) {
    sigemptyset(set);
    for (int sig : ptc_guard_ending_signals)
        sigaddset(set, sig);
}

void ptc_guard_signals_catch(ptc_guard_signals *saved) {
    sigset_t ending;
    ptc_guard_ending_set(&ending);
    pthread_sigmask(SIG_BLOCK, &ending, &saved->mask);
    ptc_guard_target.store(0);
    ptc_guard_early.store(0);
    struct sigaction pass_on = {};
    pass_on.sa_handler = ptc_guard_pass_on;
    pass_on.sa_mask = ending;
    pass_on.sa_flags = SA_RESTART;
    for (int i = 0; i < 4; i++) {
        int sig = ptc_guard_ending_signals[i];
        sigaction(sig, nullptr, &saved->actions[i]);
        sigaction(sig, &pass_on, nullptr);
    }
}

void ptc_guard_signals_restore(const ptc_guard_signals *saved) {
    for (int i = 0; i < 4; i++)
        sigaction(ptc_guard_ending_signals[i], &saved->actions[i], nullptr);
    // Only now: one held until here meets the restored action.
    pthread_sigmask(SIG_SETMASK, &saved->mask, nullptr);
}

void ptc_guard_wait_then_exit(pid_t child, const ptc_guard_signals *saved, void (*restore)(void *),
                              void *arg) {
    ptc_guard_target.store(child);
    int early = ptc_guard_early.load();
    if (early != 0) kill(child, early);
    sigset_t ending;
    ptc_guard_ending_set(&ending);
    sigset_t waiting = saved->mask;
    for (int sig : ptc_guard_ending_signals)
        sigdelset(&waiting, sig);
    // Held ones are taken here, by the handler.
    pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
    int status = ptc_guard_wait(child);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    restore(arg);
    // _exit: exit handlers would touch what the demo's process shared.
    _exit(status);
}

pid_t ptc_guard_fork(ptc_guard_signals *saved) {
    fflush(nullptr);
    ptc_guard_signals_catch(saved);
    pid_t child = fork();
    if (child <= 0) ptc_guard_signals_restore(saved);
    return child;
}
