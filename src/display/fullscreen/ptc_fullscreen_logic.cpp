#include "ptc_fullscreen_logic.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

int ptc_fullscreen_choose(const ptc_fullscreen_mode *modes, int count, int current, int width,
                          int height, ptc_fullscreen_plan *plan) {
    if (count <= 0 || current < 0 || current >= count) return 0;
    // The current mode first: an exact match there needs no switch.
    if (modes[current].width == width && modes[current].height == height) {
        *plan = {current, 0, 0, width, height};
        return 1;
    }
    for (int i = 0; i < count; i++) {
        if (modes[i].width == width && modes[i].height == height) {
            *plan = {i, 0, 0, width, height};
            return 1;
        }
    }
    const ptc_fullscreen_mode &m = modes[current];
    if (m.width < width || m.height < height) return 0;
    *plan = {current, (m.width - width) / 2, (m.height - height) / 2, m.width, m.height};
    return 1;
}

int ptc_fullscreen_fits(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan) {
    size_t bytes = static_cast<size_t>(ptc_format_bytes(screen->format));
    if (bytes == 0 || !screen->base || plan->screen_width <= 0 || plan->screen_height <= 0)
        return 0;
    size_t row = static_cast<size_t>(plan->screen_width) * bytes;
    if (row > screen->pitch) return 0;
    size_t last = static_cast<size_t>(plan->screen_height - 1) * screen->pitch + row;
    return last <= screen->size;
}

void ptc_fullscreen_clear(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan) {
    size_t row = static_cast<size_t>(plan->screen_width) *
                 static_cast<size_t>(ptc_format_bytes(screen->format));
    for (int y = 0; y < plan->screen_height; y++)
        memset(screen->base + static_cast<size_t>(y) * screen->pitch, 0, row);
}

void ptc_fullscreen_draw(const ptc_fullscreen_screen *screen, const ptc_fullscreen_plan *plan,
                         const uint32_t *pixels, int width, int height) {
    unsigned char *at =
        screen->base + static_cast<size_t>(plan->y) * screen->pitch +
        static_cast<size_t>(plan->x) * static_cast<size_t>(ptc_format_bytes(screen->format));
    ptc_format_convert(screen->format, pixels, width, height, at, screen->pitch);
}

int ptc_fullscreen_wait(pid_t pid) {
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

static const int ptc_fullscreen_ending_signals[4] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// Where the handler passes signals on: 0 until the fork has returned in the
// started process. A signal that comes before is kept in
// ptc_fullscreen_early and passed on then. Both are read by handlers in
// whichever thread takes the signal (the sound library has threads of its
// own), hence atomics.
static std::atomic<pid_t> ptc_fullscreen_target;
static std::atomic<int> ptc_fullscreen_early;

static void ptc_fullscreen_pass_on(int sig) {
    int saved_errno = errno;
    // Stored first: either the handler sees the target, or the started
    // process, which sets the target and then reads this, sees the signal.
    ptc_fullscreen_early.store(sig);
    pid_t to = ptc_fullscreen_target.load();
    if (to > 0) kill(to, sig);
    errno = saved_errno;
}

static void ptc_fullscreen_ending_set(sigset_t *set) {
    sigemptyset(set);
    for (int sig : ptc_fullscreen_ending_signals)
        sigaddset(set, sig);
}

void ptc_fullscreen_signals_catch(ptc_fullscreen_signals *saved) {
    sigset_t ending;
    ptc_fullscreen_ending_set(&ending);
    pthread_sigmask(SIG_BLOCK, &ending, &saved->mask);
    ptc_fullscreen_target.store(0);
    ptc_fullscreen_early.store(0);
    struct sigaction pass_on = {};
    pass_on.sa_handler = ptc_fullscreen_pass_on;
    pass_on.sa_mask = ending;
    pass_on.sa_flags = SA_RESTART;
    for (int i = 0; i < 4; i++) {
        int sig = ptc_fullscreen_ending_signals[i];
        sigaction(sig, nullptr, &saved->actions[i]);
        sigaction(sig, &pass_on, nullptr);
    }
}

void ptc_fullscreen_signals_restore(const ptc_fullscreen_signals *saved) {
    for (int i = 0; i < 4; i++)
        sigaction(ptc_fullscreen_ending_signals[i], &saved->actions[i], nullptr);
    // Only now: one held until here meets the restored action.
    pthread_sigmask(SIG_SETMASK, &saved->mask, nullptr);
}

void ptc_fullscreen_wait_then_exit(pid_t child, const ptc_fullscreen_signals *saved,
                                   void (*restore)(void *), void *arg) {
    ptc_fullscreen_target.store(child);
    int early = ptc_fullscreen_early.load();
    if (early != 0) kill(child, early);
    sigset_t ending;
    ptc_fullscreen_ending_set(&ending);
    sigset_t waiting = saved->mask;
    for (int sig : ptc_fullscreen_ending_signals)
        sigdelset(&waiting, sig);
    // Held ones are taken here, by the handler.
    pthread_sigmask(SIG_SETMASK, &waiting, nullptr);
    int status = ptc_fullscreen_wait(child);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    restore(arg);
    // _exit: exit handlers would touch what the demo's process shared.
    _exit(status);
}
