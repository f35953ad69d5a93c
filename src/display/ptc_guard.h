// The guard of the kits that take over the whole screen (fullscreen,
// console): the open forks, the demo goes on in the child, and the started
// process waits for it, whatever became of it, puts the screen back and ends
// with a status of its own. No platform calls; testable anywhere.
#pragma once

#include <signal.h>
#include <sys/types.h>

// Waits for child `pid` to end (through interrupted waits) and returns the
// started process's status: 0 when the child exited, whatever its status; 255
// when a signal ended it or it cannot be waited for. The child
// is left unreaped, so that its pid cannot go to another process while
// signals may still be passed on to it; the caller's end reaps it.
int ptc_guard_wait(pid_t pid);

// The signals that end a program from its terminal or from outside: SIGINT,
// SIGQUIT, SIGHUP, SIGTERM. The started process must not die of them while
// the demo's process has the screen, or no one is left to restore it.
// SIGKILL cannot be handled at all; see the kits that use this.
struct ptc_guard_signals {
    struct sigaction actions[4];  // as they were, in the order above
    sigset_t mask;                // the calling thread's, as it was
};

// Before the fork: holds the four in the calling thread and handles them,
// keeping what was there in *saved. One that comes before the fork has
// returned is passed on by ptc_guard_wait_then_exit.
void ptc_guard_signals_catch(ptc_guard_signals *saved);

// In the demo's process (or after a failed fork): the actions and the mask as
// they were, so that it dies of the four as any program does, and one that
// was ignored (under nohup, say) stays ignored.
void ptc_guard_signals_restore(const ptc_guard_signals *saved);

// The fork itself: flushes what stdio holds (else both processes would write
// it), catches the four (ptc_guard_signals_catch) and forks. Returns fork's
// result: 0 in the demo's process and -1 on failure, both with the actions
// and mask as they were; the demo's pid in the started process, which then
// goes on to ptc_guard_wait_then_exit with *saved.
pid_t ptc_guard_fork(ptc_guard_signals *saved);

// The started process's part, after ptc_guard_signals_catch and the
// fork: passes each of the four on to `child` until it ends, waits for it
// (ptc_guard_wait), then calls restore(arg) with the four held, so that
// further ones neither end nor interrupt it, and ends the process with
// _exit and the status from ptc_guard_wait.
[[noreturn]] void ptc_guard_wait_then_exit(pid_t child, const ptc_guard_signals *saved,
                                           void (*restore)(void *), void *arg);
