// The user's quit that every kit shares, with a hook that returns (the
// demo's never does): the hook first, then the close, then status 0.

#include <gtest/gtest.h>

#include <cstdio>

#include "ptc.h"
#include "ptc_quit.h"

void ptc_cleanup_callback() {
    fputs("hook\n", stderr);
}

void ptc_close_display() {
    fputs("close\n", stderr);
}

TEST(PtcQuit, HookThenCloseThenStatusZero) {
    EXPECT_EXIT(ptc_quit(), testing::ExitedWithCode(0), "^hook\nclose\n$");
}
