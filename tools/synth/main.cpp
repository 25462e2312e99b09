// glom-synth: makes every sound the game plays, from notes written here.
//
//   glom-synth [OUTDIR]           (default: the source tree's assets/audio)
//   glom-synth --test-tone FILE   a quarter second of 440 Hz (the audio tests' fixture)
//
// Effects are short 16-bit mono WAV files; the three music loops and the five playlist tracks
// are Ogg Vorbis. Everything is deterministic: running it again gives the same notes (the encoder's
// bytes may differ between libvorbis versions, the sound does not).
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/synth.h"

using namespace glom::synth;

namespace {

// Renders effects, looping pieces and play-through tracks into mono sample buffers and writes them
// out as WAV or Ogg files. Instrument functions return a fresh parameter set by value, and the
// sound functions place notes with it at times in seconds, add an echo where wanted and normalize
// last, since both notes and echo change the peak. Looping pieces pass a wrap flag and fill their
// buffer exactly, while playlist tracks leave spare bars for the tail. Melodies draw on a Noise
// generator with a constant seed per piece, so the order of draws is part of the tune. main()
// walks tables that pair a file name with a sound function.
constexpr int kRate = 22050;

// --- instruments --------------------------------------------------------------------------------

Instrument blip() {
    Instrument i;
    i.wave = Wave::Square;
    i.pulseWidth = 0.25f;
    // Envelopes are given as attack, decay, sustain and release; sustain is a level, the other
    // three are seconds.
    i.env = {0.002f, 0.05f, 0.4f, 0.04f};
    i.gain = 0.5f;
    i.cutoffHz = 6000;
    return i;
}
Instrument bell() {
    Instrument i;
    i.wave = Wave::Sine;
    i.env = {0.002f, 0.25f, 0.15f, 0.35f};
    i.gain = 0.6f;
    return i;
}
Instrument brass() {
    Instrument i;
    i.wave = Wave::Saw;
    i.env = {0.03f, 0.15f, 0.75f, 0.18f};
    i.gain = 0.35f;
    i.detune = 7;
    i.cutoffHz = 2600;
    i.vibratoHz = 5.5f;
    i.vibratoCents = 8;
    return i;
}
Instrument lead() {
    Instrument i;
    i.wave = Wave::Square;
    i.env = {0.01f, 0.12f, 0.55f, 0.12f};
    i.gain = 0.22f;
    i.cutoffHz = 3200;
    i.vibratoHz = 5;
    i.vibratoCents = 6;
    return i;
}
Instrument softLead() {
    Instrument i;
    i.wave = Wave::Triangle;
    i.env = {0.02f, 0.2f, 0.6f, 0.3f};
    i.gain = 0.35f;
    i.vibratoHz = 4.5f;
    i.vibratoCents = 10;
    return i;
}
Instrument pad() {
    Instrument i;
    i.wave = Wave::Saw;
    i.env = {0.25f, 0.4f, 0.7f, 0.6f};
    // Three or more of these notes sound at once under the other parts, so the gain is kept low.
    i.gain = 0.09f;
    i.detune = 10;
    i.cutoffHz = 1200;
    return i;
}
Instrument sinePad() {
    Instrument i;
    i.wave = Wave::Sine;
    i.env = {0.4f, 0.5f, 0.8f, 0.8f};
    i.gain = 0.12f;
    i.detune = 5;
    return i;
}
Instrument bass() {
    Instrument i;
    i.wave = Wave::Triangle;
    i.env = {0.005f, 0.12f, 0.6f, 0.06f};
    i.gain = 0.45f;
    return i;
}
Instrument pluck() {
    Instrument i;
    i.wave = Wave::Square;
    i.pulseWidth = 0.35f;
    // With a sustain of 0 the note dies away during its decay, however long it is held.
    i.env = {0.002f, 0.18f, 0.0f, 0.05f};
    i.gain = 0.2f;
    i.cutoffHz = 2200;
    return i;
}
Instrument hat() {
    Instrument i;
    i.wave = Wave::Noise;
    i.env = {0.001f, 0.03f, 0.0f, 0.02f};
    i.gain = 0.08f;
    return i;
}
Instrument kick() {
    Instrument i;
    i.wave = Wave::Sine;
    i.env = {0.001f, 0.12f, 0.0f, 0.03f};
    i.gain = 0.55f;
    // The negative slide makes the pitch fall during the note, which turns a plain sine into a
    // drum thump.
    i.slide = -24;
    return i;
}
Instrument tick() {
    Instrument i;
    i.wave = Wave::Noise;
    i.env = {0.0005f, 0.012f, 0.0f, 0.008f};
    i.gain = 0.5f;
    i.cutoffHz = 4000;
    return i;
}

// --- effects --------------------------------------------------------------------------------------

Buffer pickupSound() {
    Buffer b(kRate, 0.16);
    // A local copy, so the slide set here leaves the other users of blip() unchanged.
    Instrument i = blip();
    i.slide = 12;
    b.note(i, 0.0, 0.07, 79);
    b.note(bell(), 0.0, 0.03, 91, 0.4f);
    b.normalize(0.8f);
    return b;
}

Buffer coinSound() {
    // The second note starts at 0.06 s, lasts 0.12 s and releases for 0.25 s, so it ends at 0.43
    // s, just inside the buffer.
    Buffer b(kRate, 0.45);
    Instrument i = blip();
    i.pulseWidth = 0.5f;
    i.env.release = 0.25f;
    i.env.sustain = 0.5f;
    b.note(i, 0.0, 0.06, 83);   // B5
    b.note(i, 0.06, 0.12, 88);  // E6
    b.normalize(0.75f);
    return b;
}

Buffer clickSound() {
    Buffer b(kRate, 0.04);
    b.note(tick(), 0.0, 0.004, 60);
    Instrument s = bell();
    s.env = {0.0005f, 0.015f, 0.0f, 0.01f};
    b.note(s, 0.0, 0.005, 86, 0.5f);
    b.normalize(0.6f);
    return b;
}

Buffer categorySound() {
    // The chord ends at 0.33 + 0.7 + 0.18 s of release = 1.21 s; the rest of the 1.6 s is room for
    // the echo.
    Buffer b(kRate, 1.6);
    const float up[] = {72, 76, 79};  // C E G, then the octave held over a chord
    // Starts at 0, 0.11 and 0.22 s, so the chord at 0.33 s falls on the next step of the same
    // pulse.
    for (int k = 0; k < 3; ++k) b.note(brass(), 0.11 * k, 0.09, up[k]);
    // The top note, 84, plays at full level and the others at 0.6, so the ear follows it as the
    // end of the rising tune.
    for (float m : {72.0f, 76.0f, 79.0f, 84.0f}) b.note(brass(), 0.33, 0.7, m, m == 84 ? 1.0f : 0.6f);
    b.note(bell(), 0.33, 0.1, 96, 0.3f);
    b.echo(0.12f, 0.3f, 0.25f, false);
    b.normalize(0.8f);
    return b;
}

Buffer levelCompleteSound() {
    // The final chord ends near 1.1 + 1.1 + 0.18 = 2.38 s, which leaves about 0.4 s for the echo
    // to fade.
    Buffer b(kRate, 2.8);
    const float tune[] = {67, 72, 76, 79, 76, 79};
    // One start time per note of `tune`; the two arrays and the loop bound of 6 have to change
    // together.
    const double at[] = {0.0, 0.15, 0.3, 0.45, 0.75, 0.9};
    for (int k = 0; k < 6; ++k) b.note(lead(), at[k], 0.12, tune[k]);
    for (float m : {60.0f, 64.0f, 67.0f, 72.0f}) b.note(brass(), 1.1, 1.1, m, 0.55f);
    b.note(lead(), 1.1, 1.1, 84);
    b.note(bass(), 1.1, 1.1, 48);
    // A rising sparkle of 88, 91, 94 and 97, each 0.08 s after the last, laid over the start of
    // the chord.
    for (int k = 0; k < 4; ++k) b.note(bell(), 1.1 + 0.08 * k, 0.05, 88 + 3 * k, 0.25f);
    b.echo(0.15f, 0.3f, 0.25f, false);
    b.normalize(0.85f);
    return b;
}

Buffer gameOverSound() {
    Buffer b(kRate, 2.4);
    // Falls by semitones, 67, 66, 65, and the long note below completes the line on 64 with a
    // wider, slower vibrato.
    const float tune[] = {67, 66, 65};
    for (int k = 0; k < 3; ++k) b.note(brass(), 0.3 * k, 0.25, tune[k]);
    Instrument last = brass();
    last.vibratoCents = 30;
    last.vibratoHz = 4;
    last.env.release = 0.5f;
    b.note(last, 0.9, 0.9, 64);
    b.note(bass(), 0.9, 0.9, 40);
    b.note(pad(), 0.9, 0.9, 52, 2.0f);
    b.normalize(0.8f);
    return b;
}

// --- music ------------------------------------------------------------------------------------------

struct Chord {
    int root;  // semitones above the key
    bool minor;
};

// All times in a piece derive from bpm and the bar counts: 120 bpm with 16 bars of 4 beats gives a
// beat of 0.5 s and a length of 32 s.
struct Song {
    double bpm;
    int beatsPerBar;
    int bars;
    int key;                         // MIDI note of the key's root in the bass octave
    std::vector<Chord> progression;  // one chord per bar, repeated
    double beat() const { return 60.0 / bpm; }
    double seconds() const { return bars * beatsPerBar * beat(); }
    // Wraps around the progression, so with four chords bar 5 gets chord 1. The progression must
    // not be empty, because the modulo would divide by zero, and the bar must not be negative.
    const Chord& chordAt(int bar) const { return progression[static_cast<std::size_t>(bar) % progression.size()]; }
};

// Returns semitones above the key, not a MIDI note. Degrees run on past the triad in both
// directions: on a major chord with root 0, degree 3 is the root an octave up, 12, and degree -1
// is the fifth an octave down, 7 - 12 = -5.
int chordTone(const Chord& c, int degree) {  // degree 0, 1, 2 -> root, third, fifth (+ octaves)
    static const int major[] = {0, 4, 7};
    static const int minor[] = {0, 3, 7};
    // C++ division truncates toward zero, so the negative branch rounds down by hand. Degree -1
    // gives octave -1 and d = 2; plain division would give octave 0 and an index of -1.
    int oct = degree >= 0 ? degree / 3 : -((-degree + 2) / 3);
    int d = degree - oct * 3;
    return c.root + (c.minor ? minor[d] : major[d]) + 12 * oct;
}

// A melody that steps through the scale and lands on chord tones on strong beats: singable,
// never random-sounding, and the same on every run.
void melody(Buffer& b, const Song& s, const Instrument& ins, int octave, Noise& rng, bool minorKey,
            const std::vector<int>& rhythm /* eighths per note, one bar */, bool wrap) {
    static const int majorScale[] = {0, 2, 4, 5, 7, 9, 11};
    static const int minorScale[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = minorKey ? minorScale : majorScale;
    int step = 7;  // scale index, 7 = the root an octave up
    std::vector<int> motif;
    const double eighth = s.beat() / 2;
    for (int bar = 0; bar < s.bars; ++bar) {
        const Chord& c = s.chordAt(bar);
        const bool answer = bar % 4 >= 2;  // phrases of four bars: a call and its answer
        // Taken from the bar number instead of carried over from the last note, so rounding does
        // not build up over the piece.
        double t = bar * s.beatsPerBar * s.beat();
        int idx = 0;
        for (int len : rhythm) {
            // The first note of a bar is strong, and so are later notes with an even index that
            // last at least two eighths. For the rhythm 2, 1, 1, 2, 2 that means the first and the
            // fifth note.
            bool strong = idx == 0 || (len >= 2 && idx % 2 == 0);
            if (strong) {
                // Nearest chord tone to where the line is.
                int bestStep = step;
                // Larger than the greatest possible distance, 3, so the first match wins. If no
                // scale note in reach belongs to the chord, bestStep still equals step and the
                // line stays where it is.
                int bestDist = 99;
                // Three steps either way cover all seven notes of the scale once.
                for (int cand = step - 3; cand <= step + 3; ++cand) {
                    // Turns a scale index into semitones above the root, seven indexes to the
                    // octave: 9 in major is scale[2] + 12 = 16.
                    int semis = scale[((cand % 7) + 7) % 7] + 12 * (cand >= 0 ? cand / 7 : -((-cand + 6) / 7));
                    // The difference is tested modulo 12, so a chord tone matches in whichever
                    // octave it lies.
                    for (int deg = -3; deg <= 6; ++deg)
                        if ((semis - chordTone(c, deg)) % 12 == 0 && std::abs(cand - step) < bestDist) {
                            // The strict comparison above keeps the lower of two equally near
                            // notes, as candidates run upward. From step 7 over the chord on 7 in
                            // major, steps 6 and 8 are both one away, and 6 is taken.
                            bestDist = std::abs(cand - step);
                            bestStep = cand;
                        }
                }
                step = bestStep;
            } else {
                float r = rng.next();
                // Draws beyond 0.3 either way move one scale step, and those in the narrow band
                // between leap two. Before the clamp a weak note therefore always leaves the
                // previous pitch.
                step += r > 0.3f ? 1 : r < -0.3f ? -1 : (r > 0 ? 2 : -2);
            }
            // Bars three and four of a phrase open one scale step below its first note. This comes
            // after the chord search, so it overrides the chord tone, and before the clamp,
            // because an opening on step 3 would lead to 2.
            if (answer && idx == 0 && !motif.empty()) step = motif[0] - 1;
            // Keeps the line within reach of a voice and the index non-negative, which the plain %
            // and / below rely on.
            step = std::clamp(step, 3, 12);
            // Stored after the clamp, so the answer follows the pitch that was really played.
            if (bar % 4 == 0 && idx == 0) motif.assign(1, step);
            int semis = scale[step % 7] + 12 * (step / 7);
            // Strong notes skip the draw through short-circuiting. A weak note uses two draws, one
            // for its pitch and one for the rest, so changing the rhythm or the order here changes
            // every later weak note.
            const bool rest = !strong && rng.next() > 0.75f;
            // Sounding for 85% of its slot leaves a small gap between notes. With key 48, octave 2
            // and step 7 the pitch is 48 + 24 + 12 = 84.
            if (!rest) b.note(ins, t, len * eighth * 0.85, static_cast<float>(s.key + 12 * octave + semis), 1.0f, wrap);
            // Time moves on after a rest too, which keeps the rhythm in place.
            t += len * eighth;
            ++idx;
        }
    }
}

// Lays one triad per bar, held for nine tenths of it so that neighbouring chords stay apart. The
// closing `true` is the argument melody() calls wrap; the looping pieces set it on their notes.
void chords(Buffer& b, const Song& s, const Instrument& ins, int octave, float vel) {
    for (int bar = 0; bar < s.bars; ++bar) {
        const Chord& c = s.chordAt(bar);
        double t = bar * s.beatsPerBar * s.beat();
        for (int deg = 0; deg < 3; ++deg)
            b.note(ins, t, s.beatsPerBar * s.beat() * 0.9, static_cast<float>(s.key + 12 * octave + chordTone(c, deg)), vel,
                   true);
    }
}

Buffer music1() {
    // Bright and busy: C major, I–V–vi–IV, 120 bpm, 16 bars.
    Song s{120, 4, 16, 48, {{0, false}, {7, false}, {9, true}, {5, false}}};
    // Exactly 16 bars, 32 s, with no spare time at the end, because a gap there would be heard
    // each time the loop restarts.
    Buffer b(kRate, s.seconds());
    chords(b, s, pad(), 1, 1.0f);
    for (int bar = 0; bar < s.bars; ++bar) {
        const Chord& c = s.chordAt(bar);
        for (int e = 0; e < 8; ++e) {
            double t = bar * 4 * s.beat() + e * s.beat() / 2;
            // Eighths 2 and 6 take the fifth an octave down and the others the root. Over the
            // first chord that is 48 - 5 = 43 against 48.
            int tone = e % 4 == 2 ? chordTone(c, 2) - 12 : chordTone(c, 0);
            b.note(bass(), t, s.beat() * 0.4, static_cast<float>(s.key + tone), e % 2 ? 0.7f : 1.0f, true);
            b.note(hat(), t, 0.01, 90, e % 2 ? 0.6f : 1.0f, true);
        }
        // Kicks fall on the first and third beat of the bar.
        for (int q = 0; q < 4; q += 2) b.note(kick(), bar * 4 * s.beat() + q * s.beat(), 0.05, 48, 1.0f, true);
    }
    Noise rng(11);
    melody(b, s, lead(), 2, rng, false, {2, 1, 1, 2, 2}, true);
    b.echo(static_cast<float>(s.beat() * 0.75), 0.25f, 0.2f, true);
    b.normalize(0.7f);
    return b;
}

Buffer music2() {
    // Calm: A minor, i–VI–III–VII, 90 bpm, 12 bars, arpeggios and a slow sung line.
    Song s{90, 4, 12, 45, {{0, true}, {8, false}, {3, false}, {10, false}}};
    Buffer b(kRate, s.seconds());
    chords(b, s, sinePad(), 1, 1.0f);
    for (int bar = 0; bar < s.bars; ++bar) {
        const Chord& c = s.chordAt(bar);
        // Chord degrees, one for each eighth. Degree 3 is the root an octave up, so the opening
        // minor chord plays 0, 3, 7, 12, 7, 3, 7, 3 semitones above its root.
        const int pattern[] = {0, 1, 2, 3, 2, 1, 2, 1};
        for (int e = 0; e < 8; ++e) {
            double t = bar * 4 * s.beat() + e * s.beat() / 2;
            b.note(pluck(), t, s.beat() * 0.3, static_cast<float>(s.key + 24 + chordTone(c, pattern[e])), 0.8f, true);
        }
        b.note(bass(), bar * 4 * s.beat(), s.beat() * 3.5, static_cast<float>(s.key + chordTone(c, 0)), 0.9f, true);
    }
    Noise rng(23);
    melody(b, s, softLead(), 2, rng, true, {4, 2, 2, 6, 2}, true);
    b.echo(static_cast<float>(s.beat()), 0.35f, 0.3f, true);
    b.normalize(0.65f);
    return b;
}

Buffer music3() {
    // Bouncy waltz: F major, I–IV–V–I–vi–ii–V–I, 144 bpm in three, 24 bars.
    Song s{144, 3, 24, 41, {{0, false}, {5, false}, {7, false}, {0, false}, {9, true}, {2, true}, {7, false}, {0, false}}};
    Buffer b(kRate, s.seconds());
    for (int bar = 0; bar < s.bars; ++bar) {
        const Chord& c = s.chordAt(bar);
        double t = bar * 3 * s.beat();
        // Even bars take the root and odd bars the fifth an octave lower, which gives the bass its
        // swing between bars.
        b.note(bass(), t, s.beat() * 0.6, static_cast<float>(s.key + chordTone(c, bar % 2 ? 2 : 0) - (bar % 2 ? 12 : 0)), 1.0f,
               true);
        // Beats two and three answer the bass with the whole triad.
        for (int q = 1; q < 3; ++q)
            for (int deg = 0; deg < 3; ++deg)
                b.note(pluck(), t + q * s.beat(), s.beat() * 0.3, static_cast<float>(s.key + 24 + chordTone(c, deg)), 0.55f,
                       true);
        b.note(hat(), t, 0.01, 90, 1.0f, true);
    }
    Instrument flute = softLead();
    // An eighth lasts only 0.21 s at this tempo, so attack and release are shorter than those of
    // softLead().
    flute.env = {0.03f, 0.1f, 0.7f, 0.15f};
    Noise rng(37);
    melody(b, s, flute, 2, rng, false, {2, 2, 1, 1}, true);
    b.echo(static_cast<float>(s.beat() * 1.5), 0.2f, 0.2f, true);
    b.normalize(0.7f);
    return b;
}

// --- playlist tracks ---------------------------------------------------------------------------------
// The music player's tracks: one to three minutes each, built from sections (a theme, a contrast,
// the theme again) and closed on a held chord, so they play once through rather than loop.

struct Section {
    std::vector<Chord> progression;  // one chord per bar, repeated
    int bars;
    // Bars count from the start of the section, so a repeated section opens on its first chord
    // again.
    const Chord& chordAt(int bar) const { return progression[static_cast<std::size_t>(bar) % progression.size()]; }
};

// Tempo, meter and key shared by all sections of a track; at 120 bpm with four beats a bar lasts 2
// s.
struct Tune {
    double bpm;
    int beatsPerBar;
    int key;  // MIDI note of the key's root in the bass octave
    bool minorKey;
    double beat() const { return 60.0 / bpm; }
    double bar() const { return beatsPerBar * beat(); }
};

// The sections one after the other, each with the bar it starts at.
struct Form {
    // Points at sections owned by the caller, which must outlive this object. The track functions
    // also compare these pointers to tell which section they are in.
    std::vector<std::pair<int, const Section*>> parts;
    int bars = 0;
    // Takes the running total as the start bar before adding to it: lengths of 16, 8, 8 and 16
    // start at 0, 16, 24 and 32 and leave bars at 48. Pass a named section, since the pointer to a
    // temporary would dangle.
    void add(const Section& sec) {
        parts.push_back({bars, &sec});
        bars += sec.bars;
    }
};

// A line that steps through the scale and lands on the nearest chord tone on strong beats,
// answering its own opening every four bars (as melody() above, for one section).
void sectionMelody(Buffer& b, const Tune& tune, const Section& sec, int bar0, const Instrument& ins, int octave, Noise& rng,
                   const std::vector<int>& rhythm, float vel = 1.0f) {
    static const int majorScale[] = {0, 2, 4, 5, 7, 9, 11};
    static const int minorScale[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = tune.minorKey ? minorScale : majorScale;
    // The line starts afresh in each section, but rng is shared through the reference and carries
    // on, so a theme that returns can differ in its weak notes and rests.
    int step = 7;
    int motif = 7;
    const double eighth = tune.beat() / 2;
    for (int bar = 0; bar < sec.bars; ++bar) {
        const Chord& c = sec.chordAt(bar);
        double t = (bar0 + bar) * tune.bar();
        int idx = 0;
        for (int len : rhythm) {
            // The same rule as in melody(): the rhythm 3, 1, 2, 2 is strong on its first and third
            // note, which start on beats one and three.
            const bool strong = idx == 0 || (len >= 2 && idx % 2 == 0);
            if (strong) {
                int best = step, dist = 99;
                for (int cand = step - 3; cand <= step + 3; ++cand) {
                    const int semis = scale[((cand % 7) + 7) % 7] + 12 * (cand >= 0 ? cand / 7 : -((-cand + 6) / 7));
                    for (int deg = -3; deg <= 6; ++deg)
                        if ((semis - chordTone(c, deg)) % 12 == 0 && std::abs(cand - step) < dist) {
                            dist = std::abs(cand - step);
                            best = cand;
                        }
                }
                step = best;
            } else {
                const float r = rng.next();
                step += r > 0.3f ? 1 : r < -0.3f ? -1 : (r > 0 ? 2 : -2);
            }
            // Only the third bar of each four answers the opening; melody() does this in the
            // fourth bar as well. The first bar of a phrase has set motif by then.
            if (bar % 4 == 2 && idx == 0) step = motif - 1;
            step = std::clamp(step, 3, 12);
            if (bar % 4 == 0 && idx == 0) motif = step;
            const int semis = scale[step % 7] + 12 * (step / 7);
            const bool rest = !strong && rng.next() > 0.75f;
            if (!rest) b.note(ins, t, len * eighth * 0.85, static_cast<float>(tune.key + 12 * octave + semis), vel);
            t += len * eighth;
            ++idx;
        }
    }
}

// One triad per bar, placed by bar0 on the track's timeline and held for 92% of the bar.
void sectionChords(Buffer& b, const Tune& tune, const Section& sec, int bar0, const Instrument& ins, int octave, float vel) {
    for (int bar = 0; bar < sec.bars; ++bar) {
        const Chord& c = sec.chordAt(bar);
        for (int deg = 0; deg < 3; ++deg)
            b.note(ins, (bar0 + bar) * tune.bar(), tune.bar() * 0.92,
                   static_cast<float>(tune.key + 12 * octave + chordTone(c, deg)), vel);
    }
}

// Kick on the given beats, hats on every eighth (sixteenth with `busy`), a snare-like noise on
// the backbeat.
void drums(Buffer& b, const Tune& tune, int bar0, int bars, const std::vector<int>& kickBeats, bool busy, bool backbeat) {
    // Starts from the hat's noise; the longer decay, higher gain and the cutoff make it a fuller
    // hit.
    Instrument snare = hat();
    snare.env = {0.001f, 0.09f, 0.0f, 0.05f};
    snare.gain = 0.16f;
    snare.cutoffHz = 5000;
    // Hat strokes per beat. In a bar of four beats this gives 16 strokes when busy and 8
    // otherwise, with those on the beat louder.
    const int perBeat = busy ? 4 : 2;
    for (int bar = bar0; bar < bar0 + bars; ++bar) {
        const double t0 = bar * tune.bar();
        for (int k : kickBeats) b.note(kick(), t0 + k * tune.beat(), 0.05, 48);
        for (int e = 0; e < tune.beatsPerBar * perBeat; ++e)
            b.note(hat(), t0 + e * tune.beat() / perBeat, 0.01, 90, e % perBeat == 0 ? 1.0f : 0.55f);
        // Beats are numbered from 0, so q = 1 and 3 are the second and fourth beat.
        if (backbeat)
            for (int q = 1; q < tune.beatsPerBar; q += 2) b.note(snare, t0 + q * tune.beat(), 0.02, 60);
    }
}

// A held final chord over the tonic, and a bar of room for its release.
void ending(Buffer& b, const Tune& tune, int bar, const Instrument& ins) {
    const Chord tonic{0, tune.minorKey};
    // Four degrees, so the triad is topped by its root an octave up: 0, 4, 7, 12 in major and 0,
    // 3, 7, 12 in minor.
    for (int deg = 0; deg < 4; ++deg)
        b.note(ins, bar * tune.bar(), tune.bar() * 1.5, static_cast<float>(tune.key + 12 + chordTone(tonic, deg)), 0.9f);
    b.note(bass(), bar * tune.bar(), tune.bar() * 1.5, static_cast<float>(tune.key), 1.0f);
}

// The three extra bars hold the ending: its chord lasts 1.5 bars and the other 1.5 take the
// release and echo. For 48 bars of 2 s this gives 51 * 2 = 102 s.
double lengthOf(const Tune& tune, const Form& f) { return (f.bars + 3) * tune.bar(); }

Buffer morningPark() {
    // Bright and busy, for rolling through the park: C major, 120 bpm, about 1:40.
    const Tune tune{120, 4, 48, false};
    const Section verse{{{0, false}, {7, false}, {9, true}, {5, false}}, 16};
    const Section bridge{{{9, true}, {5, false}, {0, false}, {7, false}}, 8};
    const Section lift{{{5, false}, {7, false}, {4, true}, {9, true}}, 8};
    Form f;
    // The verse is added twice by the same address, so comparing with &verse matches both its
    // first and its last appearance.
    for (const Section* s : {&verse, &bridge, &lift, &verse}) f.add(*s);
    Buffer b(kRate, lengthOf(tune, f));
    Noise rng(101);
    Instrument bell2 = bell();
    bell2.gain = 0.25f;
    for (auto [bar0, sec] : f.parts) {
        sectionChords(b, tune, *sec, bar0, pad(), 1, 1.0f);
        for (int bar = 0; bar < sec->bars; ++bar) {
            const Chord& c = sec->chordAt(bar);
            for (int e = 0; e < 8; ++e) {
                const int tone = e % 4 == 2 ? chordTone(c, 2) - 12 : chordTone(c, 0);
                b.note(bass(), (bar0 + bar) * tune.bar() + e * tune.beat() / 2, tune.beat() * 0.4,
                       static_cast<float>(tune.key + tone), e % 2 ? 0.7f : 1.0f);
            }
        }
        // The snare is silent only in the first verse, where bar0 is 0. It enters with the bridge
        // at bar 16 and stays for the returning verse.
        drums(b, tune, bar0, sec->bars, {0, 2}, false, sec != &verse || bar0 > 0);
        if (sec == &verse)
            sectionMelody(b, tune, *sec, bar0, lead(), 2, rng, {2, 1, 1, 2, 2});
        else
            sectionMelody(b, tune, *sec, bar0, bell2, 3, rng, {1, 1, 2, 1, 1, 2});
    }
    // f.bars is the first bar after the last section, so the closing chord follows without a gap.
    ending(b, tune, f.bars, pad());
    b.echo(static_cast<float>(tune.beat() * 0.75), 0.25f, 0.2f, false);
    b.normalize(0.7f);
    return b;
}

Buffer sunsetSands() {
    // Calm and warm: A minor, 84 bpm, arpeggios under a slow sung line, about 1:50.
    const Tune tune{84, 4, 45, true};
    const Section theme{{{0, true}, {8, false}, {3, false}, {10, false}}, 12};
    const Section middle{{{5, true}, {0, true}, {8, false}, {7, false}}, 8};
    Form f;
    for (const Section* s : {&theme, &middle, &theme}) f.add(*s);
    Buffer b(kRate, lengthOf(tune, f));
    Noise rng(202);
    const int pattern[] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (auto [bar0, sec] : f.parts) {
        sectionChords(b, tune, *sec, bar0, sinePad(), 1, 1.0f);
        for (int bar = 0; bar < sec->bars; ++bar) {
            const Chord& c = sec->chordAt(bar);
            const double t0 = (bar0 + bar) * tune.bar();
            for (int e = 0; e < 8; ++e)
                b.note(pluck(), t0 + e * tune.beat() / 2, tune.beat() * 0.3,
                       static_cast<float>(tune.key + 24 + chordTone(c, pattern[e])), 0.8f);
            b.note(bass(), t0, tune.beat() * 3.5, static_cast<float>(tune.key + chordTone(c, 0)), 0.9f);
        }
        // The middle section sings an octave lower and a little softer than the theme around it.
        if (sec == &theme)
            sectionMelody(b, tune, *sec, bar0, softLead(), 2, rng, {4, 2, 2, 6, 2});
        else
            sectionMelody(b, tune, *sec, bar0, softLead(), 1, rng, {6, 2, 4, 4}, 0.8f);
    }
    ending(b, tune, f.bars, sinePad());
    b.echo(static_cast<float>(tune.beat()), 0.35f, 0.3f, false);
    b.normalize(0.65f);
    return b;
}

Buffer paperWaltz() {
    // A bouncy waltz: F major, 152 bpm in three, about 1:30.
    const Tune tune{152, 3, 41, false};
    const Section a{{{0, false}, {5, false}, {7, false}, {0, false}, {9, true}, {2, true}, {7, false}, {0, false}}, 24};
    const Section b2{{{2, true}, {7, false}, {0, false}, {9, true}, {5, false}, {0, false}, {7, false}, {7, false}}, 16};
    Form f;
    for (const Section* s : {&a, &b2, &a}) f.add(*s);
    Buffer b(kRate, lengthOf(tune, f));
    Instrument flute = softLead();
    flute.env = {0.03f, 0.1f, 0.7f, 0.15f};
    Instrument clarinet = softLead();
    clarinet.wave = Wave::Square;
    clarinet.pulseWidth = 0.5f;
    // A square wave sounds louder than a triangle of the same peak, hence 0.16 here against
    // softLead()'s 0.35.
    clarinet.gain = 0.16f;
    clarinet.cutoffHz = 1800;
    Noise rng(303);
    for (auto [bar0, sec] : f.parts) {
        for (int bar = 0; bar < sec->bars; ++bar) {
            const Chord& c = sec->chordAt(bar);
            const double t = (bar0 + bar) * tune.bar();
            b.note(bass(), t, tune.beat() * 0.6,
                   static_cast<float>(tune.key + chordTone(c, bar % 2 ? 2 : 0) - (bar % 2 ? 12 : 0)));
            for (int q = 1; q < 3; ++q)
                for (int deg = 0; deg < 3; ++deg)
                    b.note(pluck(), t + q * tune.beat(), tune.beat() * 0.3, static_cast<float>(tune.key + 24 + chordTone(c, deg)),
                           0.55f);
            b.note(hat(), t, 0.01, 90);
        }
        // Instrument and rhythm change together with the section. The vectors are spelled out
        // because a bare braced list cannot be an operand of ?:.
        sectionMelody(b, tune, *sec, bar0, sec == &a ? flute : clarinet, 2, rng,
                      sec == &a ? std::vector<int>{2, 2, 1, 1} : std::vector<int>{4, 1, 1});
    }
    ending(b, tune, f.bars, sinePad());
    b.echo(static_cast<float>(tune.beat() * 1.5), 0.2f, 0.2f, false);
    b.normalize(0.7f);
    return b;
}

Buffer nightDrive() {
    // Driving and dark: D minor, 132 bpm, pulsing saw bass and four-on-the-floor, about 2:00.
    const Tune tune{132, 4, 38, true};
    const Section intro{{{0, true}, {0, true}, {8, false}, {10, false}}, 8};
    const Section drive{{{0, true}, {8, false}, {3, false}, {10, false}}, 16};
    const Section breakdown{{{5, true}, {3, false}, {8, false}, {10, false}}, 8};
    Form f;
    for (const Section* s : {&intro, &drive, &breakdown, &drive, &intro}) f.add(*s);
    Buffer b(kRate, lengthOf(tune, f));
    Instrument sawBass = bass();
    sawBass.wave = Wave::Saw;
    sawBass.cutoffHz = 700;
    sawBass.gain = 0.4f;
    Instrument synthLead = lead();
    synthLead.wave = Wave::Saw;
    synthLead.detune = 8;
    synthLead.gain = 0.18f;
    Noise rng(404);
    for (auto [bar0, sec] : f.parts) {
        // The chords are louder in the breakdown, where bass and drums drop out.
        sectionChords(b, tune, *sec, bar0, pad(), 1, sec == &breakdown ? 1.4f : 0.8f);
        if (sec != &breakdown) {
            for (int bar = 0; bar < sec->bars; ++bar) {
                const Chord& c = sec->chordAt(bar);
                // Repeats the chord root in eighths, with the last of every four jumping up an
                // octave.
                for (int e = 0; e < 8; ++e)
                    b.note(sawBass, (bar0 + bar) * tune.bar() + e * tune.beat() / 2, tune.beat() * 0.35,
                           static_cast<float>(tune.key + chordTone(c, 0) + (e % 4 == 3 ? 12 : 0)), e % 2 ? 0.75f : 1.0f);
            }
            // The kick lands on all four beats; the hats run in sixteenths during the drive and in
            // eighths during the intro.
            drums(b, tune, bar0, sec->bars, {0, 1, 2, 3}, sec == &drive, true);
        }
        // The intro, which also closes the track, gets no melody, so it draws nothing from rng.
        if (sec == &drive) sectionMelody(b, tune, *sec, bar0, synthLead, 2, rng, {3, 1, 2, 2});
        if (sec == &breakdown) sectionMelody(b, tune, *sec, bar0, bell(), 3, rng, {2, 2, 2, 2}, 0.5f);
    }
    ending(b, tune, f.bars, pad());
    b.echo(static_cast<float>(tune.beat() * 0.75), 0.3f, 0.25f, false);
    b.normalize(0.7f);
    return b;
}

Buffer rainyWindow() {
    // Slow and dreamy: E-flat major, 68 bpm, bells over soft pads, about 1:45.
    const Tune tune{68, 4, 39, false};
    const Section a{{{0, false}, {9, true}, {5, false}, {7, false}}, 12};
    const Section b2{{{5, false}, {4, true}, {9, true}, {7, false}}, 8};
    Form f;
    for (const Section* s : {&a, &b2, &a}) f.add(*s);
    Buffer b(kRate, lengthOf(tune, f));
    Instrument glass = bell();
    // Long decay and release let each bell ring on into the following notes.
    glass.env = {0.002f, 0.6f, 0.1f, 0.8f};
    glass.gain = 0.45f;
    Noise rng(505);
    for (auto [bar0, sec] : f.parts) {
        sectionChords(b, tune, *sec, bar0, sinePad(), 1, 1.2f);
        // A second, quieter layer one octave below the first.
        sectionChords(b, tune, *sec, bar0, pad(), 0, 0.5f);
        for (int bar = 0; bar < sec->bars; ++bar) {
            const Chord& c = sec->chordAt(bar);
            b.note(bass(), (bar0 + bar) * tune.bar(), tune.bar() * 0.8, static_cast<float>(tune.key + chordTone(c, 0)), 0.7f);
        }
        sectionMelody(b, tune, *sec, bar0, glass, 3, rng, sec == &a ? std::vector<int>{3, 1, 2, 2} : std::vector<int>{2, 2, 4},
                      0.9f);
    }
    ending(b, tune, f.bars, sinePad());
    // One and a half beats at 68 bpm is an echo time of about 1.32 s.
    b.echo(static_cast<float>(tune.beat() * 1.5), 0.45f, 0.35f, false);
    b.normalize(0.6f);
    return b;
}

Buffer testTone() {
    // A quarter second of 440 Hz: the streaming tests' fixture.
    Buffer b(kRate, 0.25);
    Instrument ins;
    ins.wave = Wave::Sine;
    // No attack, decay or release and full sustain give a level tone from start to end. It is not
    // normalized, so the gain of 0.5 sets its level.
    ins.env = {0.0f, 0.0f, 1.0f, 0.0f};
    ins.gain = 0.5f;
    // MIDI note 69 is the A at 440 Hz.
    b.note(ins, 0.0, 0.25, 69);
    return b;
}

// --- output -----------------------------------------------------------------------------------------

void writeOgg(const std::filesystem::path& file, const Buffer& buf, float quality) {
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error(file.string() + ": cannot be written");
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, buf.sampleRate(), quality) != 0)
        throw std::runtime_error(file.string() + ": the Vorbis encoder refused the settings");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "glom-synth");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x476c6f6d);  // a fixed serial: the same file on every run
    ogg_packet header, comments, code;
    // These three packets must come first in the stream. The flush below forces them out, because
    // Vorbis in Ogg needs the audio to begin on a new page.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // Captures `og` by reference, so it writes whichever page the last flush or pageout call
    // filled in.
    auto writePage = [&] {
        out.write(reinterpret_cast<const char*>(og.header), og.header_len);
        out.write(reinterpret_cast<const char*>(og.body), og.body_len);
    };
    while (ogg_stream_flush(&os, &og)) writePage();

    const auto& d = buf.data();
    std::size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 10,000 samples go in as 4096, 4096 and 1808; after that the chunk is 0 and the end is
        // signalled. An empty buffer goes straight to that step.
        const std::size_t chunk = std::min<std::size_t>(4096, d.size() - pos);
        if (chunk == 0) {
            // A count of 0 tells the encoder that the input is over. It then marks the last
            // packet, whose page sets eos below, and that is the loop's only normal exit.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The encoder owns this memory. It has to be requested, filled and then confirmed with
            // vorbis_analysis_wrote() in that order for each chunk.
            float** in = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            std::memcpy(in[0], d.data() + pos, chunk * sizeof(float));
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            pos += chunk;
        }
        // One chunk may yield several blocks or none, as the encoder holds samples back until it
        // has enough for a block.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // No packet is passed here because the bitrate manager takes the block and hands out
            // the packets through the flush call below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Yields a page only once enough data has gathered or the stream has ended, so
                // many packets pass without a write.
                while (ogg_stream_pageout(&os, &og)) {
                    writePage();
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // Cleared in reverse order of setup: the block depends on the DSP state, and that state refers
    // to vi, so vi goes last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // A stream stays in its failed state, so one check here can pick up a failure from an earlier
    // page.
    if (!out) throw std::runtime_error(file.string() + ": write failed");
}

}  // namespace

// Returns 0 on success and 1 after an exception, with the message on stderr. Files finished before
// a failure stay on disk.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--test-tone") {
        try {
            writeOgg(argv[2], testTone(), 0.3f);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glom-synth: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::path(GLOM_ASSETS_DIR) / "audio";
    try {
        // Creates missing parent folders too and accepts a folder that already exists.
        std::filesystem::create_directories(dir);
        struct Effect {
            const char* name;
            // Called only when its turn comes, so just one rendered buffer is held at a time.
            std::function<Buffer()> make;
        };
        const Effect effects[] = {
            {"pickup", pickupSound},
            {"coin", coinSound},
            {"click", clickSound},
            {"category", categorySound},
            {"levelcomplete", levelCompleteSound},
            {"gameover", gameOverSound},
        };
        for (const auto& e : effects) {
            Buffer b = e.make();
            writeWav(dir / (std::string(e.name) + ".wav"), b.toPcm16(), 1, b.sampleRate());
            // Samples divided by the rate give the length in seconds; the cast avoids an integer
            // division.
            std::printf("%-14s %.2f s\n", e.name, static_cast<double>(b.size()) / b.sampleRate());
        }
        const Effect tracks[] = {{"music1", music1}, {"music2", music2}, {"music3", music3}};
        for (const auto& t : tracks) {
            Buffer b = t.make();
            writeOgg(dir / (std::string(t.name) + ".ogg"), b, 0.3f);
            std::printf("%-14s %.2f s (loop)\n", t.name, static_cast<double>(b.size()) / b.sampleRate());
        }
        // The music player's playlist: played once through, so smaller files at a lower quality.
        const Effect playlist[] = {{"Morning Park", morningPark},
                                   {"Sunset Sands", sunsetSands},
                                   {"Paper Waltz", paperWaltz},
                                   {"Night Drive", nightDrive},
                                   {"Rainy Window", rainyWindow}};
        // The table names become file names as they stand, spaces included.
        for (const auto& t : playlist) {
            Buffer b = t.make();
            writeOgg(dir / (std::string(t.name) + ".ogg"), b, 0.0f);
            std::printf("%-14s %.2f s\n", t.name, static_cast<double>(b.size()) / b.sampleRate());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glom-synth: %s\n", e.what());
        return 1;
    }
    return 0;
}
