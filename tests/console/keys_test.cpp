// Escape among the bytes the console's terminal delivers: alone, beside other
// keys, and never in the sequences of the keys that start with the same byte.
#include <gtest/gtest.h>

#include <cstring>

#include "ptc_console_keys.h"
#include "test_case.h"

namespace {

struct keys_case {
    const char *name;
    const char *bytes;
    int escape;
};

const keys_case keys_cases[] = {
    {"nothing", "", 0},
    {"plain letters", "abc", 0},
    {"Escape alone", "\x1b", 1},
    {"Escape after letters", "ab\x1b", 1},
    {"Escape before a letter (or Alt and the letter)",
     "\x1b"
     "a",
     1},
    {"Escape twice", "\x1b\x1b", 1},
    {"Up arrow", "\x1b[A", 0},
    {"Home", "\x1b[1~", 0},
    {"Page Down", "\x1b[6~", 0},
    {"F1 (the console's own form)", "\x1b[[A", 0},
    {"F12", "\x1b[24~", 0},
    {"keypad in application mode", "\x1bOM", 0},
    {"arrows then Escape", "\x1b[A\x1b[B\x1b", 1},
    {"Escape then an arrow", "\x1b\x1b[D", 1},
    {"a sequence cut short (not from the keyboard)", "\x1b[", 0},
};

class ConsoleKeys : public testing::TestWithParam<keys_case> {};

TEST_P(ConsoleKeys, Escape) {
    const keys_case &c = GetParam();
    EXPECT_EQ(
        ptc_console_keys_escape(reinterpret_cast<const unsigned char *>(c.bytes), strlen(c.bytes)),
        c.escape);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ConsoleKeys, testing::ValuesIn(keys_cases), test_case_name);

}  // namespace
