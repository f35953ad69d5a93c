// Output: init, play, free and close under SDL's dummy and disk drivers; the
// fork rule; signals left to the program.
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <poll.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound.h"
#include "sound_test.h"

namespace fs = std::filesystem;

namespace {

const int sample_rate = 44100;

void use_driver(const char *driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
}

// The disk driver writes raw s16 stereo to this file.
void use_disk_driver(const fs::path &raw) {
    use_driver("disk");
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
}

void sleep_seconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

double rms_of_raw(const std::string &raw) {
    std::vector<int16_t> samples(raw.size() / 2);
    memcpy(samples.data(), raw.data(), samples.size() * 2);
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

off_t raw_size(const fs::path &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(FsoundInit, FailsQuietlyWithAnUnknownDriver) {
    use_driver("nonexistent");
    int ok = 1;
    std::string err = sound_test_stderr_of([&] { ok = FSOUND_Init(44100, 32, 2); });
    EXPECT_EQ(ok & 0xff, 0);
    EXPECT_EQ(err, "");
}

// ALSA's library prints its errors on stderr by itself; a device name it does
// not know makes it do so on any machine.
TEST(FsoundInit, FailsQuietlyWhenAlsaHasNoSuchDevice) {
    use_driver("alsa");
    setenv("AUDIODEV", "kelvra_no_such_device", 1);
    int ok = 1;
    std::string err = sound_test_stderr_of([&] { ok = FSOUND_Init(44100, 32, 2); });
    unsetenv("AUDIODEV");
    EXPECT_EQ(ok & 0xff, 0);
    EXPECT_EQ(err, "");
}

TEST(FmusicPlaySong, FailsWithoutInit) {
    FMUSIC_MODULE *song = FMUSIC_LoadSong(SOUND_TEST_XM);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(FMUSIC_PlaySong(song) & 0xff, 0);
    EXPECT_EQ(FMUSIC_FreeSong(song), 1);
}

TEST(FmusicPlaySong, FailsAfterAFailedInit) {
    use_driver("nonexistent");
    ASSERT_EQ(FSOUND_Init(44100, 32, 2), 0);
    FMUSIC_MODULE *song = FMUSIC_LoadSong(SOUND_TEST_XM);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(FMUSIC_PlaySong(song) & 0xff, 0);
    FMUSIC_FreeSong(song);
}

TEST(FmusicPlaySong, FailsWithoutSong) {
    use_driver("dummy");
    ASSERT_EQ(FSOUND_Init(44100, 32, 2), 1);
    EXPECT_EQ(FMUSIC_PlaySong(nullptr) & 0xff, 0);
    FSOUND_Close();
}

TEST(Sound, FullCycleRecordsTheMusicAndSaysNothing) {
    sound_test_dir dir;
    fs::path raw = dir.path / "out.raw";
    use_disk_driver(raw);
    // A quarter of a second of sound; the disk driver paces at real time.
    const off_t quarter = off_t(0.25 * sample_rate) * 4;
    int init = 0, play = 0, freed = 0;
    bool played = false;
    FMUSIC_MODULE *song = nullptr;
    std::string err = sound_test_stderr_of([&] {
        init = FSOUND_Init(44100, 32, 2);
        song = FMUSIC_LoadSong(SOUND_TEST_XM);
        play = FMUSIC_PlaySong(song);
        played = play == 1 && sound_test_poll([&] { return raw_size(raw) >= quarter; }, 20);
        freed = FMUSIC_FreeSong(song);
        FSOUND_Close();
    });
    EXPECT_EQ(init, 1);
    EXPECT_NE(song, nullptr);
    EXPECT_EQ(play, 1);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(played) << "less than 0.25 s of sound in 20 s";

    std::string pcm = sound_test_read(raw);
    EXPECT_GE(pcm.size(), size_t(quarter));
    EXPECT_GT(rms_of_raw(pcm), 300.0) << "silence recorded";
}

TEST(Sound, RepeatedAndStrayCallsAreHarmless) {
    use_driver("dummy");
    ASSERT_EQ(FSOUND_Init(44100, 32, 2), 1);
    EXPECT_EQ(FSOUND_Init(44100, 32, 2), 1) << "already open";
    FMUSIC_MODULE *song = FMUSIC_LoadSong(SOUND_TEST_XM);
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(FMUSIC_PlaySong(song), 1);
    EXPECT_EQ(FMUSIC_PlaySong(song), 1) << "playing again";
    EXPECT_EQ(FMUSIC_FreeSong(nullptr), 0);
    EXPECT_EQ(FMUSIC_FreeSong(song), 1);
    EXPECT_EQ(FMUSIC_FreeSong(song), 0) << "freed twice";
    FSOUND_Close();
    FSOUND_Close();

    // A song can outlive the output, and the output can be opened again.
    song = FMUSIC_LoadSong(SOUND_TEST_XM);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(FSOUND_Init(44100, 32, 2), 1);
    EXPECT_EQ(FMUSIC_PlaySong(song), 1);
    FSOUND_Close();
    EXPECT_EQ(FMUSIC_PlaySong(song) & 0xff, 0) << "closed";
    EXPECT_EQ(FMUSIC_FreeSong(song), 1);
}

// The fullscreen kit forks with the music playing: the child has no audio
// thread, so its Free and Close must return without touching the device,
// and the parent's music goes on.
TEST(Sound, FreeAndCloseInAForkChildReturnAtOnce) {
    sound_test_dir dir;
    fs::path raw = dir.path / "out.raw";
    use_disk_driver(raw);
    ASSERT_EQ(FSOUND_Init(44100, 32, 2), 1);
    FMUSIC_MODULE *song = FMUSIC_LoadSong(SOUND_TEST_XM);
    ASSERT_NE(song, nullptr);
    ASSERT_EQ(FMUSIC_PlaySong(song), 1);
    ASSERT_TRUE(sound_test_poll([&] { return raw_size(raw) > 0; }, 20)) << "no sound in 20 s";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(5);
        int freed = FMUSIC_FreeSong(song);
        FSOUND_Close();
        // Whether the device's lock happens to be held at the fork is luck;
        // that Close left SDL alone is not.
        bool untouched = freed == 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0;
        _exit(untouched ? 0 : 1);  // _exit: the parent's buffers are not ours to flush
    }
    int status = sound_test_wait(pid, 10);
    ASSERT_NE(status, -1) << "child hung";
    ASSERT_TRUE(WIFEXITED(status)) << "child killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "child freed the song or closed the output";

    off_t before = raw_size(raw);
    EXPECT_TRUE(sound_test_poll([&] { return raw_size(raw) > before; }, 20))
        << "parent stopped playing";
    EXPECT_EQ(FMUSIC_FreeSong(song), 1);
    FSOUND_Close();
}

// The demo outlasts the tune: played past its end, the song starts over.
// Under faketime the whole song takes about two seconds.
TEST(Sound, SongPlaysOnPastItsEnd) {
    if (std::system("command -v faketime >/dev/null") != 0) GTEST_SKIP() << "needs faketime";
    std::string module = sound_test_read(SOUND_TEST_XM);
    openmpt_module *mod =
        openmpt_module_create_from_memory2(module.data(), module.size(), openmpt_log_func_silent,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mod, nullptr);
    double end = openmpt_module_get_duration_seconds(mod);
    openmpt_module_destroy(mod);

    sound_test_dir dir;
    fs::path raw = dir.path / "out.raw";
    // libfaketime is preloaded ahead of the sanitizer runtime in a sanitized build.
    std::string cmd = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw.string() +
                      "' ASAN_OPTIONS=verify_asan_link_order=0 timeout 30 faketime -f '+0 x32' '" +
                      SOUND_PLAY + "' '" + SOUND_TEST_XM + "' " + std::to_string(end + 4);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    std::string pcm = sound_test_read(raw);
    const size_t frame_bytes = 4;
    size_t from = size_t((end + 1) * sample_rate) * frame_bytes;
    size_t to = size_t((end + 3) * sample_rate) * frame_bytes;
    ASSERT_GE(pcm.size(), to) << "recorded only " << pcm.size() / frame_bytes / sample_rate << " s";
    EXPECT_GT(rms_of_raw(pcm.substr(from, to - from)), 300.0) << "silence after the end";
}

// SDL must not turn SIGTERM into an event that nobody reads.
TEST(Sound, SigtermEndsAProcessPlayingMusic) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);
        close(ready[0]);
        use_driver("dummy");
        if (FSOUND_Init(44100, 32, 2) != 1) _exit(2);
        FMUSIC_MODULE *song = FMUSIC_LoadSong(SOUND_TEST_XM);
        if (FMUSIC_PlaySong(song) != 1) _exit(3);
        if (write(ready[1], "r", 1) != 1) _exit(4);
        for (;;)
            pause();
    }
    close(ready[1]);
    pollfd p = {ready[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 10000), 1) << "child never started playing";
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "child failed to start playing";
    close(ready[0]);
    sleep_seconds(0.05);
    kill(pid, SIGTERM);
    int status = sound_test_wait(pid, 5);
    ASSERT_NE(status, -1) << "SIGTERM did not end the process";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
