// The clock the kits' bounded waits for a display count on: the machine's
// real monotonic time in milliseconds, as poll's timeouts count it, read from
// the kernel itself, so that a program whose clock is sped up or pinned (a
// test's libfaketime) still waits as long as the display needs. No X.
#pragma once

long long ptc_wait_now_ms();
