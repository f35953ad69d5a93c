// The demo's entry: music, frame buffer and display, then the frame loop
// until the clock passes 40 s, then the statistics line.
#include <cstdio>
#include <cstdlib>

#include "demo.h"
#include "object.h"
#include "ptc.h"
#include "screen.h"
#include "sound.h"

// The sound calls report truth in their low 8 bits only.
static bool demo_sound_ok(int result) {
    return (result & 0xFF) != 0;
}

int main() {
    printf("%s, by Brasko <brasko@kelvra.example.org>\n", demo_title);

    if (!demo_sound_ok(FSOUND_Init(demo_mix_rate, 32, 2))) {
        fputs("Sound init error\n", stderr);
        exit(1);
    }
    FMUSIC_MODULE *song = FMUSIC_LoadSong("test.xm");
    if (!song) {
        fputs("Sound load error\n", stderr);
        exit(1);
    }
    if (!demo_sound_ok(FMUSIC_PlaySong(song))) {
        fputs("Play sound error\n", stderr);
        exit(1);
    }

    if (!screen_open(640, 480)) return 1;
    printf("Set up, starting demo\n");

    demo_time start = demo_time_now();
    object_load(&the_object);
    int32_t frames = 0;
    while (demo_frame() == 0)
        frames++;
    printf("Foo\n");
    demo_time end = demo_time_now();
    ptc_close_display();

    double seconds = demo_time_seconds(demo_time_interval(start, end));
    // A run that ends within its first microsecond (a clock pinned in place)
    // has no rate to speak of; 0/0 would print "nan".
    double rate = seconds > 0 ? static_cast<double>(frames) / seconds : 0.0;
    printf("%d frames in %.2f seconds (%.2f fps)\n", frames, seconds, rate);

    FMUSIC_FreeSong(song);
    FSOUND_Close();
    return 0;
}
