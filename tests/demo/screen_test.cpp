#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ptc.h"
#include "ptc_memory.h"
#include "screen.h"
#include "test_case.h"

namespace {

// Every test starts from the state the program starts in: all zero.
struct Screen : testing::Test {
    void SetUp() override {
        screen_width = screen_height = 0;
        screen_pixels = nullptr;
        screen_rows = nullptr;
        screen_epoch = 0;
        ptc_memory_reset();
    }
};

TEST_F(Screen, OpensTheDemoSize) {
    time_t before = time(nullptr);
    testing::internal::CaptureStderr();
    ASSERT_EQ(screen_open(640, 480), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(screen_width, 640);
    EXPECT_EQ(screen_height, 480);
    ASSERT_NE(screen_pixels, nullptr);
    ASSERT_NE(screen_rows, nullptr);
    for (int y = 0; y < 480; y++)
        ASSERT_EQ(screen_rows[y], screen_pixels + 640 * y) << "row " << y;
    // The whole block is there: the last pixel of the last row is writable.
    screen_rows[479][639] = 0x123456;
    EXPECT_EQ(screen_pixels[307199], 0x123456u);

    EXPECT_EQ(ptc_memory_opens, 1);
    // The epoch is taken after the display has opened, not before.
    EXPECT_EQ(ptc_memory_epoch_at_open, 0);
    EXPECT_GE(screen_epoch, before);
}

struct FailureCase {
    const char *name;
    int32_t width, height;
    int open_result;
    const char *message;
    bool pixels, rows;
};

// What the program wrote, without the sanitizer's own warnings about a
// refused allocation (lines that start with "==").
std::string program_output(const std::string &captured) {
    std::string kept;
    size_t at = 0;
    while (at < captured.size()) {
        size_t end = captured.find('\n', at);
        end = end == std::string::npos ? captured.size() : end + 1;
        if (captured.compare(at, 2, "==") != 0) kept.append(captured, at, end - at);
        at = end;
    }
    return kept;
}

class ScreenFailure : public Screen, public testing::WithParamInterface<FailureCase> {};

// Each failure leaves the sizes set, keeps what was already allocated, and
// never sets the epoch.
TEST_P(ScreenFailure, LeavesItsState) {
    const FailureCase &c = GetParam();
    ptc_memory_open_result = c.open_result;
    testing::internal::CaptureStderr();
    EXPECT_EQ(screen_open(c.width, c.height), 0);
    EXPECT_EQ(program_output(testing::internal::GetCapturedStderr()), c.message);
    EXPECT_EQ(screen_width, c.width);
    EXPECT_EQ(screen_height, c.height);
    EXPECT_EQ(screen_pixels != nullptr, c.pixels);
    EXPECT_EQ(screen_rows != nullptr, c.rows);
    EXPECT_EQ(screen_epoch, 0);
    EXPECT_EQ(ptc_memory_opens, c.open_result == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ScreenFailure,
    testing::Values(
        // 2^31-1 squared pixels of 4 bytes: far beyond any address space.
        FailureCase{"pixels", INT32_MAX, INT32_MAX, 1, "Out of memory\n", false, false},
        // No pixels to hold, but a row table of 2^64 - 8 bytes.
        FailureCase{"rows", 0, -1, 1, "Out of memory\n", true, false},
        FailureCase{"display", 640, 480, 0, "Unable to open display\n", true, true}),
    test_case_name);

// A buffer with guard words on both sides, to see that clear stays inside.
struct Guarded {
    std::vector<uint32_t> words;
    static constexpr size_t guard = 64;
    static constexpr uint32_t canary = 0xDEADBEEF;
    Guarded(int32_t width, int32_t height)
        : words(static_cast<size_t>(width) * height + 2 * guard, canary) {
        screen_width = width;
        screen_height = height;
        screen_pixels = words.data() + guard;
    }
    size_t count(uint32_t value, size_t from, size_t to) const {
        size_t n = 0;
        for (size_t i = from; i < to; i++)
            n += words[i] == value;
        return n;
    }
};

TEST_F(Screen, ClearWritesEveryPixelAndNothingElse) {
    for (uint32_t value : {0u, 0xFFFFFFu}) {
        Guarded g(640, 480);
        screen_clear(value);
        EXPECT_EQ(g.count(value, Guarded::guard, Guarded::guard + 307200), 307200u) << value;
        EXPECT_EQ(g.count(Guarded::canary, 0, Guarded::guard), Guarded::guard);
        EXPECT_EQ(g.count(Guarded::canary, Guarded::guard + 307200, g.words.size()),
                  Guarded::guard);
    }
}

TEST_F(Screen, ClearOfAnEmptyBufferWritesNothing) {
    for (auto [w, h] : {std::pair{0, 480}, std::pair{640, 0}, std::pair{0, 0}}) {
        Guarded g(0, 0);
        screen_width = w;
        screen_height = h;
        screen_clear(0);
        EXPECT_EQ(g.count(Guarded::canary, 0, g.words.size()), g.words.size()) << w << "x" << h;
    }
}

// Run in a child with standard output on a pipe, as when the demo's output
// goes to a file: what was printed before the hook must still arrive.
TEST(CleanupCallback, ExitsAtOnceKeepingBufferedOutput) {
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        atexit([] { fputs("exit handler ran\n", stderr); });
        printf("banner\nSet up, starting demo\n");
        ptc_cleanup_callback();
    }
    close(out[1]);
    close(err[1]);
    auto slurp = [](int fd) {
        std::string s;
        char buf[256];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            s.append(buf, n);
        close(fd);
        return s;
    };
    std::string got_out = slurp(out[0]), got_err = slurp(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(got_out, "banner\nSet up, starting demo\n");
    EXPECT_EQ(got_err, "ptc_cleanup_callback()\n");
}

}  // namespace
