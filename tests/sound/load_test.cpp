// FMUSIC_LoadSong: what it accepts, what it refuses, and whose rights it
// reads with.
#include <sys/stat.h>
#include <sys/types.h>

#include <random>

#include "sound.h"
#include "sound_test.h"
#include "test_case.h"

namespace fs = std::filesystem;

namespace {

const off_t max_module_bytes = 64 << 20;

// Makes the case's file (or not) in dir; returns the name to load.
using make_fn = fs::path (*)(const fs::path &dir);

struct load_case {
    const char *name;
    make_fn make;
    bool loads;
};

fs::path make_missing(const fs::path &dir) {
    return dir / "test.xm";
}

fs::path make_empty(const fs::path &dir) {
    sound_test_write(dir / "test.xm", "");
    return dir / "test.xm";
}

fs::path make_random(const fs::path &dir) {
    std::mt19937 rng(4);
    std::string bytes(4096, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng());
    sound_test_write(dir / "test.xm", bytes);
    return dir / "test.xm";
}

fs::path make_cut_header(const fs::path &dir) {
    // The magic, the name and part of the header fields.
    sound_test_write(dir / "test.xm", sound_test_read(SOUND_TEST_XM).substr(0, 60));
    return dir / "test.xm";
}

fs::path make_directory(const fs::path &dir) {
    fs::create_directory(dir / "test.xm");
    return dir / "test.xm";
}

// The real module, extended with a hole to the given size: only the size can
// be the reason for a refusal.
fs::path make_padded(const fs::path &dir, off_t size) {
    fs::copy_file(SOUND_TEST_XM, dir / "test.xm");
    EXPECT_EQ(truncate((dir / "test.xm").c_str(), size), 0);
    return dir / "test.xm";
}

fs::path make_over_limit(const fs::path &dir) {
    return make_padded(dir, max_module_bytes + 1);
}

[[maybe_unused]] fs::path make_at_limit(const fs::path &dir) {
    return make_padded(dir, max_module_bytes);
}

// Opening a FIFO for reading would wait for a writer that never comes.
fs::path make_fifo(const fs::path &dir) {
    EXPECT_EQ(mkfifo((dir / "test.xm").c_str(), 0644), 0);
    return dir / "test.xm";
}

fs::path make_module(const fs::path &) {
    return SOUND_TEST_XM;
}

const load_case load_cases[] = {
    {"missing", make_missing, false},
    {"empty", make_empty, false},
    {"random_bytes", make_random, false},
    {"cut_inside_header", make_cut_header, false},
    {"directory", make_directory, false},
    {"over_64_MiB", make_over_limit, false},
    {"fifo", make_fifo, false},
    {"the_module", make_module, true},
#ifndef __SANITIZE_ADDRESS__
    // Correct under the sanitizers too, but there libopenmpt's allocations
    // while it scans 64 MiB take about 15 s.
    {"exactly_64_MiB", make_at_limit, true},
#endif
};

class LoadSong : public testing::TestWithParam<load_case> {};

TEST_P(LoadSong, LoadsOnlyModulesAndSaysNothing) {
    sound_test_dir dir;
    fs::path name = GetParam().make(dir.path);
    FMUSIC_MODULE *song = nullptr;
    std::string err = sound_test_stderr_of([&] { song = FMUSIC_LoadSong(name.c_str()); });
    EXPECT_EQ(song != nullptr, GetParam().loads);
    EXPECT_EQ(err, "");
    if (song) {
        EXPECT_EQ(FMUSIC_FreeSong(song), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LoadSong, testing::ValuesIn(load_cases), test_case_name);

TEST(LoadSong, NullNameIsRefused) {
    EXPECT_EQ(FMUSIC_LoadSong(nullptr), nullptr);
}

// What the child below reports through its exit status.
enum { uid_ok, uid_read_private, uid_refused_public, uid_ids_lost, uid_setup_failed };

// As a set-user-id root program started by "nobody": real ids nobody, the
// effective and saved ones root.
TEST(LoadSong, SetUidProgramReadsWithTheRealUsersRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    sound_test_dir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    fs::path private_xm = dir.path / "private.xm";
    fs::path public_xm = dir.path / "public.xm";
    fs::copy_file(SOUND_TEST_XM, private_xm);
    fs::copy_file(SOUND_TEST_XM, public_xm);
    ASSERT_EQ(chmod(private_xm.c_str(), 0600), 0);
    ASSERT_EQ(chmod(public_xm.c_str(), 0644), 0);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const uid_t nobody = 65534;
        if (setresgid(nobody, 0, 0) != 0 || setresuid(nobody, 0, 0) != 0) _exit(uid_setup_failed);
        FMUSIC_MODULE *refused = FMUSIC_LoadSong(private_xm.c_str());
        FMUSIC_MODULE *loaded = FMUSIC_LoadSong(public_xm.c_str());
        // The display kit needs root after this.
        if (geteuid() != 0 || getegid() != 0 || getuid() != nobody || getgid() != nobody)
            _exit(uid_ids_lost);
        if (refused) _exit(uid_read_private);
        if (!loaded) _exit(uid_refused_public);
        _exit(uid_ok);
    }
    int status = sound_test_wait(pid, 20);
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    EXPECT_NE(WEXITSTATUS(status), uid_read_private) << "read a file that only root may read";
    EXPECT_NE(WEXITSTATUS(status), uid_refused_public) << "refused a file that anyone may read";
    EXPECT_NE(WEXITSTATUS(status), uid_ids_lost) << "effective ids not restored";
    EXPECT_EQ(WEXITSTATUS(status), uid_ok);
}

}  // namespace
