// The instruction-set level of the conversions in ptc_format_convert. The
// kits never call these: the level is chosen once, when the program starts,
// from what the processor supports. The tests force each level in turn so
// that every path is checked on one machine.
#pragma once

enum ptc_format_level {
    ptc_format_level_plain,  // the loops that also convert the vector paths' tails
    ptc_format_level_sse2,   // the x86-64 baseline
    ptc_format_level_avx2,
};

ptc_format_level ptc_format_level_best();     // the highest this processor runs
ptc_format_level ptc_format_level_current();  // the one conversions use now
// Uses level from now on; false (and nothing changed) above the best.
bool ptc_format_level_force(ptc_format_level level);
