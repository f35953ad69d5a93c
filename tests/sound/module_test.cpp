// assets/test.xm: two independent readers agree on it, it loops from its
// restart position, and the generator makes exactly this file.
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound_test.h"

namespace fs = std::filesystem;

namespace {

const int restart_order = 1;  // the intro plays once

// The caller owns the returned module and must pass it to openmpt_module_destroy; null means
// libopenmpt rejected the bytes. The data is needed only during the call, so a temporary string
// will do.
openmpt_module *open_with_libopenmpt(const std::string &bytes) {
    return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                              nullptr, openmpt_error_func_ignore, nullptr, nullptr,
                                              nullptr, nullptr);
}

TEST(Module, LibopenmptLoadsItAsAShortTune) {
    openmpt_module *mod = open_with_libopenmpt(sound_test_read(SOUND_TEST_XM));
    ASSERT_NE(mod, nullptr);
    double seconds = openmpt_module_get_duration_seconds(mod);
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 60.0);
    EXPECT_GE(openmpt_module_get_num_channels(mod), 4);
    EXPECT_GE(openmpt_module_get_num_instruments(mod), 3);
    openmpt_module_destroy(mod);
}

// Played on past its end, it goes back to the restart order (not to the
// intro, not into silence).
TEST(Module, LoopsFromItsRestartPosition) {
    openmpt_module *mod = open_with_libopenmpt(sound_test_read(SOUND_TEST_XM));
    ASSERT_NE(mod, nullptr);
    // -1 repeats without end. With the default of 0 the module stops at its end, and reads past it
    // return 0 frames.
    openmpt_module_set_repeat_count(mod, -1);
    const int rate = 8000;  // enough to tell music from silence, and quick
    double end = openmpt_module_get_duration_seconds(mod);
    // One second of interleaved stereo: 16000 samples, though the read calls below count in
    // frames, 8000 at a time.
    std::vector<int16_t> buf(2 * rate);
    size_t frames = 0;
    // Whole seconds are read until the end is reached or passed: a tune of 30.5 s needs 244000
    // frames, so the loop stops after 31 reads, at 248000. The next block then lies wholly past
    // the end.
    while (frames < size_t(end * rate)) {
        size_t got = openmpt_module_read_interleaved_stereo(mod, rate, rate, buf.data());
        ASSERT_GT(got, 0u) << "ended at " << double(frames) / rate << " s";
        frames += got;
    }
    size_t got = openmpt_module_read_interleaved_stereo(mod, rate, rate, buf.data());
    ASSERT_EQ(got, size_t(rate));
    double sum = 0;
    for (int16_t s : buf)
        sum += double(s) * s;
    // Root mean square over both channels. Full scale is 32767, so 300 is about 1 percent of it.
    EXPECT_GT(std::sqrt(sum / buf.size()), 300.0) << "silent after the loop";
    // By now 1 to 2 s past the end have been rendered, so the restart order has to last that long
    // for this to hold.
    EXPECT_EQ(openmpt_module_get_current_order(mod), restart_order);
    openmpt_module_destroy(mod);
}

TEST(Module, LibxmpReadsItTheSameWay) {
    xmp_test_info info;
    ASSERT_EQ(xmp_test_module(const_cast<char *>(SOUND_TEST_XM), &info), 0);

    std::string bytes = sound_test_read(SOUND_TEST_XM);
    openmpt_module *mod = open_with_libopenmpt(bytes);
    ASSERT_NE(mod, nullptr);

    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module(ctx, const_cast<char *>(SOUND_TEST_XM)), 0);
    xmp_module_info mi;
    xmp_get_module_info(ctx, &mi);
    EXPECT_EQ(mi.mod->chn, openmpt_module_get_num_channels(mod));
    EXPECT_EQ(mi.mod->len, openmpt_module_get_num_orders(mod));
    EXPECT_EQ(mi.mod->ins, openmpt_module_get_num_instruments(mod));
    EXPECT_EQ(mi.mod->rst, restart_order);
    // The player has to be started before its frame info is asked for. The calls at the end undo
    // start, load and create in reverse order.
    ASSERT_EQ(xmp_start_player(ctx, 44100, 0), 0);
    xmp_frame_info fi;
    xmp_get_frame_info(ctx, &fi);
    // libxmp gives milliseconds, libopenmpt seconds. 30500 against 31.2 differs by 0.7 s and
    // passes.
    EXPECT_NEAR(fi.total_time / 1000.0, openmpt_module_get_duration_seconds(mod), 1.0);
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    openmpt_module_destroy(mod);
}

TEST(Module, GeneratorMakesExactlyTheCommittedFile) {
    sound_test_dir dir;
    fs::path out = dir.path / "test.xm";
    // A generator that hangs is ended after 60 s; timeout then exits with a non-zero status, which
    // fails the assertion below.
    std::string cmd = std::string("timeout 60 '") + SOUND_MAKE_XM + "' '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string made = sound_test_read(out);
    std::string committed = sound_test_read(SOUND_TEST_XM);
    ASSERT_EQ(made.size(), committed.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary strings on a mismatch.
    EXPECT_TRUE(made == committed) << "assets/test.xm is not what tools/make_xm.cpp writes; "
                                      "rebuild it with the update_test_xm target";
}

}  // namespace
