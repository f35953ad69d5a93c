// make_xm: writes Kelvra's music, a short tune of our own, as a FastTracker 2
// extended module (XM). Every instrument is synthesised here; the output is
// the same byte for byte on every run (no clock, fixed noise seed), so the
// committed assets/test.xm can be checked against this source.
//
// The tune: A minor, 125 BPM, four 64-row patterns of four bars each
// (intro; verse A; verse B; a bridge that turns back through E major), played
// 0 1 2 3 1 2 and looping from the second entry: 46 s per pass.
//
// Usage: make_xm OUTPUT.xm
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static const int xm_rows = 64;
static const int xm_channels = 8;
static const int xm_speed = 6;  // ticks per row
static const int xm_bpm = 125;  // 50 ticks a second: a row is 0.12 s, a bar of 16 rows 1.92 s
static const double xm_c4_rate = 8363.0;  // playback rate of a sample's base note C-4
static const double xm_c4_hz = 261.6255653;
static const double xm_pi = 3.14159265358979323846;

// Channels, and their stereo placement (0 left, 128 centre, 255 right).
enum { ch_kick, ch_snare, ch_hat, ch_bass, ch_pad1, ch_pad2, ch_pad3, ch_lead };
static const uint8_t xm_channel_pan[xm_channels] = {128, 136, 176, 128, 72, 128, 184, 112};

// Instruments, numbered from 1 in the file.
enum { in_kick = 1, in_snare, in_hat, in_bass, in_pad, in_lead, in_count = in_lead };

struct xm_cell {
    uint8_t note;  // 1 = C-0 ... 96 = B-7, 97 = key off
    uint8_t instrument;
    uint8_t volume;  // volume column: 0x10 + 0..64
    uint8_t effect;
    uint8_t param;
};

struct xm_pattern {
    xm_cell cells[xm_rows][xm_channels];
};

struct xm_envelope {
    int count;       // 0: no envelope
    uint16_t x[12];  // ticks
    uint16_t y[12];  // 0..64
    int sustain;     // point index, -1 for none
};

struct xm_instrument {
    const char *name;
    std::vector<int16_t> pcm;
    uint32_t loop_start;  // in sample frames; loop_length 0 = one-shot
    uint32_t loop_length;
    uint8_t volume;  // 0..64
    int8_t relative_note;
    int8_t finetune;  // 1/128 semitone
    xm_envelope envelope;
    uint16_t fadeout;  // after key off, per tick, of 65536
    uint8_t vibrato_sweep, vibrato_depth, vibrato_rate;
};

// --- synthesis -----------------------------------------------------------

// xorshift32 with a fixed seed: the same noise on every run.
static uint32_t synth_noise_state = 0x4b656c76u;

static double synth_noise() {
    uint32_t x = synth_noise_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    synth_noise_state = x;
    return static_cast<double>(x) / 2147483648.0 - 1.0;
}

// Scales to peak * full scale and rounds.
static std::vector<int16_t> synth_quantise(const std::vector<double> &wave, double peak) {
    double max = 0;
    for (double v : wave)
        max = std::fmax(max, std::fabs(v));
    std::vector<int16_t> pcm(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(wave[i] / max * peak * 32767.0));
    return pcm;
}

// Tunes the instrument so that note C-4 plays the sample at rate Hz.
static void synth_tune(double rate, xm_instrument *ins) {
    double semitones = 12.0 * std::log2(rate / xm_c4_rate);
    long note = std::lround(semitones);
    ins->relative_note = static_cast<int8_t>(note);
    ins->finetune = static_cast<int8_t>(std::lround((semitones - note) * 128.0));
}

// A looped wave of `cycles` periods of `length` frames each, made of the
// given harmonics (amplitude of harmonic k+1 in amps[k]), band-limited by
// construction. Each voice is detuned by whole cycles over the loop, so the
// loop stays seamless; several voices give a chorus.
static std::vector<double> synth_additive(int length, int cycles, const std::vector<double> &amps,
                                          const std::vector<int> &voice_cycles) {
    int frames = length * cycles;
    std::vector<double> wave(frames, 0.0);
    for (size_t v = 0; v < voice_cycles.size(); ++v) {
        double phase0 = 0.7 * static_cast<double>(v);  // voices out of phase
        for (int i = 0; i < frames; ++i) {
            double t = static_cast<double>(i) / frames * voice_cycles[v];
            for (size_t k = 0; k < amps.size(); ++k)
                wave[i] += amps[k] * std::sin(2 * xm_pi * (k + 1) * t + phase0 * (k + 1));
        }
    }
    return wave;
}

// Harmonics 1 to count at 1/k, the even ones weighed by `even`.
static std::vector<double> synth_harmonics(int count, double even) {
    std::vector<double> amps;
    for (int k = 1; k <= count; ++k)
        amps.push_back((k % 2 ? 1.0 : even) / k);
    return amps;
}

// A looped instrument of one period of `length` samples at C-4, made of the
// harmonics by synth_additive.
static xm_instrument synth_tonal(const char *name, int length, int cycles,
                                 const std::vector<double> &amps,
                                 const std::vector<int> &voice_cycles) {
    xm_instrument ins = {};
    ins.name = name;
    ins.pcm = synth_quantise(synth_additive(length, cycles, amps, voice_cycles), 0.9);
    ins.loop_length = static_cast<uint32_t>(ins.pcm.size());
    ins.volume = 64;
    synth_tune(length * xm_c4_hz, &ins);
    return ins;
}

static xm_instrument synth_bass() {
    // Between a saw and a square: full odd harmonics, softer even ones.
    xm_instrument ins = synth_tonal("bass", 256, 1, synth_harmonics(12, 0.45), {1});
    ins.envelope = {3, {0, 6, 40}, {64, 44, 30}, 2};  // pluck, then hold
    ins.fadeout = 4096;
    return ins;
}

static xm_instrument synth_lead() {
    // A square with a little saw in it.
    xm_instrument ins = synth_tonal("lead", 128, 1, synth_harmonics(15, 0.25), {1});
    ins.envelope = {4, {0, 2, 10, 60}, {0, 64, 46, 38}, 3};
    ins.fadeout = 1536;
    ins.vibrato_sweep = 24;  // the vibrato sets in after the attack
    ins.vibrato_depth = 4;
    ins.vibrato_rate = 20;
    return ins;
}

static xm_instrument synth_pad() {
    // Three saws detuned by one cycle in 96: a slow beat of about 2 Hz.
    xm_instrument ins = synth_tonal("pad", 64, 96, synth_harmonics(14, 1.0), {95, 96, 97});
    ins.envelope = {3, {0, 24, 48}, {0, 52, 44}, 2};  // swells in over four rows
    ins.fadeout = 768;
    return ins;
}

static const double synth_drum_rate = 22050.0;

static xm_instrument synth_drum(const char *name, std::vector<double> wave, double peak) {
    xm_instrument ins = {};
    ins.name = name;
    ins.pcm = synth_quantise(wave, peak);
    ins.volume = 64;
    synth_tune(synth_drum_rate, &ins);
    return ins;
}

static xm_instrument synth_kick() {
    // A sine falling from 165 Hz to 45 Hz, gently saturated.
    std::vector<double> wave(static_cast<size_t>(0.22 * synth_drum_rate));
    double phase = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        double t = i / synth_drum_rate;
        phase += 2 * xm_pi * (45.0 + 120.0 * std::exp(-t / 0.025)) / synth_drum_rate;
        wave[i] = std::tanh(1.8 * std::sin(phase) * std::exp(-t / 0.09));
    }
    return synth_drum("kick", wave, 0.95);
}

static xm_instrument synth_snare() {
    // A short 190 Hz body under brighter noise.
    std::vector<double> wave(static_cast<size_t>(0.18 * synth_drum_rate));
    double last = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        double t = i / synth_drum_rate;
        double n = synth_noise();
        double bright = n - 0.5 * last;  // tilts the noise upwards
        last = n;
        wave[i] = 0.6 * std::sin(2 * xm_pi * 190.0 * t) * std::exp(-t / 0.035) +
                  0.7 * bright * std::exp(-t / 0.055);
    }
    return synth_drum("snare", wave, 0.9);
}

static xm_instrument synth_hat() {
    // High-passed noise, very short.
    std::vector<double> wave(static_cast<size_t>(0.05 * synth_drum_rate));
    double last = 0;
    for (size_t i = 0; i < wave.size(); ++i) {
        double t = i / synth_drum_rate;
        double n = synth_noise();
        wave[i] = (n - last) * std::exp(-t / 0.012);
        last = n;
    }
    return synth_drum("hat", wave, 0.7);
}

// --- the score -----------------------------------------------------------

// "A3", "C#5" -> the note's number; "^" -> key off; "." -> 0 (nothing).
static uint8_t score_note(const std::string &name) {
    if (name == ".") return 0;
    if (name == "^") return 97;
    static const int semis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int semi = semis[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#') {
        ++semi;
        ++at;
    }
    int octave = name[at] - '0';
    return static_cast<uint8_t>(octave * 12 + semi + 1);
}

static void score_put(xm_pattern *p, int row, int ch, uint8_t note, int instrument, int volume) {
    xm_cell &c = p->cells[row][ch];
    c.note = note;
    if (note == 97) return;
    c.instrument = static_cast<uint8_t>(instrument);
    c.volume = static_cast<uint8_t>(0x10 + volume);
    // A note resets the channel to its sample's panning, so the placement is
    // set again on every note.
    c.effect = 0x08;
    c.param = xm_channel_pan[ch];
}

// A bar of 16 space-separated notes from row `bar`*16.
static void score_line(xm_pattern *p, int bar, int ch, int instrument, int volume,
                       const char *line) {
    int row = bar * 16;
    std::string token;
    for (const char *s = line;; ++s) {
        if (*s == ' ' || *s == '\0') {
            if (!token.empty()) {
                uint8_t note = score_note(token);
                if (note) score_put(p, row, ch, note, instrument, volume);
                ++row;
                token.clear();
            }
            if (*s == '\0') break;
        } else {
            token += *s;
        }
    }
}

// A bar of drum hits, one character a row: 'x' accented, 'o' soft, '.' none.
static void score_drums(xm_pattern *p, int bar, int ch, int instrument, int loud, int soft,
                        const char *hits) {
    for (int i = 0; i < 16; ++i) {
        if (hits[i] == '.') continue;
        score_put(p, bar * 16 + i, ch, score_note("C4"), instrument, hits[i] == 'x' ? loud : soft);
    }
}

struct score_bar {
    const char *chord[3];  // pad notes, held through the bar
    const char *bass;
    const char *lead;  // null: no melody
    const char *kick, *snare, *hat;
};

static xm_pattern score_pattern(const score_bar bars[4]) {
    xm_pattern p = {};
    for (int b = 0; b < 4; ++b) {
        const score_bar &bar = bars[b];
        for (int v = 0; v < 3; ++v)
            score_put(&p, b * 16, ch_pad1 + v, score_note(bar.chord[v]), in_pad, 20);
        score_line(&p, b, ch_bass, in_bass, 50, bar.bass);
        if (bar.lead) score_line(&p, b, ch_lead, in_lead, 44, bar.lead);
        score_drums(&p, b, ch_kick, in_kick, 64, 40, bar.kick);
        score_drums(&p, b, ch_snare, in_snare, 48, 24, bar.snare);
        score_drums(&p, b, ch_hat, in_hat, 30, 16, bar.hat);
    }
    return p;
}

#define AM "A3", "C4", "E4"
#define F_ "A3", "C4", "F4"
#define C_ "G3", "C4", "E4"
#define G_ "G3", "B3", "D4"
#define DM "A3", "D4", "F4"
#define E_ "G#3", "B3", "E4"

static const char kick_intro[] = "x.......x.......";
static const char kick_main[] = "x.......x.x.....";
static const char kick_fill[] = "x.......x.x...x.";
static const char kick_half[] = "x.........x.....";
static const char snare_none[] = "................";
static const char snare_main[] = "....x.......x...";
static const char snare_fill[] = "....x.......x.oo";
static const char snare_lift[] = "............xoxx";
static const char snare_half[] = "........x.......";
static const char snare_roll[] = "....x...x.o.xoxx";
static const char hat_intro[] = "..o...o...o...o.";
static const char hat_main[] = "o.x.o.x.o.x.o.x.";
static const char hat_half[] = "oooxoooxoooxooox";

static const char bass_am[] = "A2 . . A2 . . A3 . A2 . . A2 . . A3 .";
static const char bass_f[] = "F2 . . F2 . . F3 . F2 . . F2 . . F3 .";
static const char bass_c[] = "C3 . . C3 . . C4 . C3 . . C3 . . C4 .";
static const char bass_g[] = "G2 . . G2 . . G3 . G2 . . G2 . . B2 .";

static const score_bar score_intro[4] = {
    {{AM}, "A2 . . . . . . . . . . . A2 . . .", nullptr, kick_intro, snare_none, hat_intro},
    {{F_}, "F2 . . . . . . . . . . . F2 . . .", nullptr, kick_intro, snare_none, hat_intro},
    {{C_}, "C3 . . . . . . . . . . . C3 . . .", nullptr, kick_intro, snare_none, hat_intro},
    {{G_}, "G2 . . . . . . . . . . . G2 . B2 .", nullptr, kick_fill, snare_lift, hat_main},
};

static const score_bar score_verse_a[4] = {
    {{AM}, bass_am, "A4 . C5 . E5 . . . D5 . C5 . D5 . E5 .", kick_main, snare_main, hat_main},
    {{F_}, bass_f, "F5 . . . E5 . C5 . . . A4 . C5 . . .", kick_main, snare_main, hat_main},
    {{C_}, bass_c, "G5 . . . E5 . . . G5 . A5 . G5 . E5 .", kick_main, snare_main, hat_main},
    {{G_}, bass_g, "D5 . . . . . B4 . D5 . . . ^ . . .", kick_fill, snare_fill, hat_main},
};

static const score_bar score_verse_b[4] = {
    {{AM}, bass_am, "E5 . . . A5 . . . G5 . E5 . D5 . C5 .", kick_main, snare_main, hat_main},
    {{F_}, bass_f, "C5 . . . A4 . . . C5 . D5 . C5 . A4 .", kick_main, snare_main, hat_main},
    {{C_}, bass_c, "G4 . . . C5 . . . E5 . . . G5 . E5 .", kick_main, snare_main, hat_main},
    {{G_}, bass_g, "D5 . . . . . . . B4 . . . D5 . ^ .", kick_fill, snare_fill, hat_main},
};

static const score_bar score_bridge[4] = {
    {{DM},
     "D3 . . . . . . . D3 . . . A2 . . .",
     "F5 . . . . . . . E5 . . . D5 . . .",
     kick_half,
     snare_half,
     hat_half},
    {{F_},
     "F2 . . . . . . . F2 . . . C3 . . .",
     "C5 . . . . . . . A4 . . . C5 . . .",
     kick_half,
     snare_half,
     hat_half},
    {{G_},
     "G2 . . . . . . . G2 . . . D3 . . .",
     "D5 . . . . . . . B4 . . . D5 . . .",
     kick_half,
     snare_half,
     hat_half},
    {{E_},
     "E2 . . . . . . . E2 . . . G#2 . B2 .",
     "E5 . . . . . . . D5 . . . B4 . G#4 .",
     kick_fill,
     snare_roll,
     hat_main},
};

static const uint8_t score_order[] = {0, 1, 2, 3, 1, 2};
static const uint16_t score_restart = 1;  // the intro plays once

// --- the XM file ---------------------------------------------------------

static void put8(std::vector<uint8_t> *out, unsigned v) {
    out->push_back(static_cast<uint8_t>(v));
}

static void put16(std::vector<uint8_t> *out, unsigned v) {
    put8(out, v & 0xff);
    put8(out, (v >> 8) & 0xff);
}

static void put32(std::vector<uint8_t> *out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A fixed-width text field, padded with zeros.
static void put_text(std::vector<uint8_t> *out, const char *s, size_t width) {
    size_t n = strlen(s);
    for (size_t i = 0; i < width; ++i)
        put8(out, i < n ? static_cast<uint8_t>(s[i]) : 0);
}

static void xm_put_header(std::vector<uint8_t> *out, int patterns, int instruments) {
    put_text(out, "Extended Module: ", 17);
    put_text(out, "Kelvra", 20);
    put8(out, 0x1a);
    put_text(out, "Kelvra make_xm", 20);
    put16(out, 0x0104);  // format version
    put32(out, 276);     // header size from here, order table included
    put16(out, sizeof score_order);
    put16(out, score_restart);
    put16(out, xm_channels);
    put16(out, patterns);
    put16(out, instruments);
    put16(out, 1);  // linear frequency table
    put16(out, xm_speed);
    put16(out, xm_bpm);
    for (int i = 0; i < 256; ++i)
        put8(out, i < int(sizeof score_order) ? score_order[i] : 0);
}

// Packed cells: a flag byte (0x80 | which of the five fields follow), then
// those fields; an empty cell is the flag byte alone.
static void xm_put_pattern(std::vector<uint8_t> *out, const xm_pattern &p) {
    std::vector<uint8_t> data;
    for (int r = 0; r < xm_rows; ++r) {
        for (int c = 0; c < xm_channels; ++c) {
            const xm_cell &cell = p.cells[r][c];
            const uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                       cell.param};
            unsigned flags = 0x80;
            for (int f = 0; f < 5; ++f)
                if (fields[f]) flags |= 1u << f;
            put8(&data, flags);
            for (int f = 0; f < 5; ++f)
                if (fields[f]) put8(&data, fields[f]);
        }
    }
    put32(out, 9);  // pattern header size
    put8(out, 0);   // packing type
    put16(out, xm_rows);
    put16(out, static_cast<unsigned>(data.size()));
    out->insert(out->end(), data.begin(), data.end());
}

static void xm_put_instrument(std::vector<uint8_t> *out, const xm_instrument &ins) {
    size_t start = out->size();
    put32(out, 263);  // instrument header size
    put_text(out, ins.name, 22);
    put8(out, 0);    // type
    put16(out, 1);   // one sample
    put32(out, 40);  // sample header size
    for (int i = 0; i < 96; ++i)
        put8(out, 0);  // every note plays sample 0
    const xm_envelope &e = ins.envelope;
    for (int i = 0; i < 12; ++i) {
        put16(out, i < e.count ? e.x[i] : 0);
        put16(out, i < e.count ? e.y[i] : 0);
    }
    for (int i = 0; i < 48; ++i)
        put8(out, 0);  // no panning envelope
    put8(out, e.count);
    put8(out, 0);
    put8(out, e.sustain < 0 ? 0 : e.sustain);
    put8(out, 0);  // volume loop start, end
    put8(out, 0);
    put8(out, 0);  // panning sustain, loop start, end
    put8(out, 0);
    put8(out, 0);
    put8(out, (e.count ? 1 : 0) | (e.count && e.sustain >= 0 ? 2 : 0));
    put8(out, 0);
    put8(out, 0);  // vibrato: sine
    put8(out, ins.vibrato_sweep);
    put8(out, ins.vibrato_depth);
    put8(out, ins.vibrato_rate);
    put16(out, ins.fadeout);
    while (out->size() - start < 263)
        put8(out, 0);  // reserved

    // Sample header; lengths in bytes.
    put32(out, static_cast<uint32_t>(ins.pcm.size() * 2));
    put32(out, ins.loop_start * 2);
    put32(out, ins.loop_length * 2);
    put8(out, ins.volume);
    put8(out, static_cast<uint8_t>(ins.finetune));
    put8(out, 0x10 | (ins.loop_length ? 1 : 0));  // 16-bit, forward loop or none
    put8(out, 128);                               // panning: the pattern sets it per note
    put8(out, static_cast<uint8_t>(ins.relative_note));
    put8(out, 0);  // delta coding
    put_text(out, ins.name, 22);

    // Sample data, each value stored as the difference from the one before.
    int16_t last = 0;
    for (int16_t v : ins.pcm) {
        put16(out, static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(last)));
        last = v;
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_xm OUTPUT.xm\n");
        return 2;
    }
    const xm_pattern patterns[] = {score_pattern(score_intro), score_pattern(score_verse_a),
                                   score_pattern(score_verse_b), score_pattern(score_bridge)};
    // In instrument order (in_kick .. in_lead); the noise is drawn in this order too.
    const xm_instrument instruments[in_count] = {synth_kick(), synth_snare(), synth_hat(),
                                                 synth_bass(), synth_pad(),   synth_lead()};

    std::vector<uint8_t> out;
    const int pattern_count = sizeof patterns / sizeof patterns[0];
    xm_put_header(&out, pattern_count, in_count);
    for (const xm_pattern &p : patterns)
        xm_put_pattern(&out, p);
    for (const xm_instrument &ins : instruments)
        xm_put_instrument(&out, ins);

    FILE *f = fopen(argv[1], "wb");
    if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
        fprintf(stderr, "make_xm: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
