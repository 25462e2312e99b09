// The game's committed sounds and the synthesizer that made them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/synth.h"

namespace glom {
namespace {

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

TEST(GeneratedSounds, EveryClipLoadsAudibleUnclippedAndOfItsKindsLength) {
    struct Case {
        const char* name;
        double minLength, maxLength;
    };
    const Case cases[] = {
        {"pickup", 0.05, 0.4},  {"click", 0.01, 0.15}, {"coin", 0.1, 0.8}, {"category", 0.8, 3.0}, {"levelcomplete", 1.0, 4.0},
        {"gameover", 1.0, 4.0}, {"music1", 30, 60},    {"music2", 30, 60}, {"music3", 30, 60},
    };
    for (const Case& c : cases) {
        auto clip = AudioClip::loadNamed(c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        EXPECT_GE(clip->length(), c.minLength) << c.name;
        EXPECT_LE(clip->length(), c.maxLength) << c.name;
        EXPECT_EQ(clip->sampleRate(), 22050) << c.name;
        const auto s = clip->decodeAll();
        int peak = 0;
        for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_LT(peak, 32767) << c.name << " clips";
        EXPECT_GT(peak, 8000) << c.name << " is too quiet";
    }
}

TEST(GeneratedSounds, MusicLoopsWithoutAClickAndTheTracksDiffer) {
    std::vector<std::shared_ptr<AudioClip>> tracks;
    for (const char* name : {"music1", "music2", "music3"}) {
        auto clip = AudioClip::loadNamed(name);
        ASSERT_NE(clip, nullptr) << name;
        const auto s = clip->decodeAll();
        // Across the seam the signal moves no more than it does between neighbouring samples
        // inside the track: a jump there would click on every repeat.
        double typicalStep = 0;
        for (std::size_t i = 1; i < s.size(); ++i) typicalStep = std::max(typicalStep, std::abs(double(s[i]) - s[i - 1]));
        const double seam = std::abs(double(s.front()) - s.back());
        EXPECT_LT(seam, 0.5 * typicalStep) << name;
        // And the loop's start is not a fade in from silence: the music is already going.
        EXPECT_GT(rms(s, 0, 2205), 0.1 * rms(s, 0, s.size())) << name;
        tracks.push_back(clip);
    }
    // Three different pieces, not one rendered thrice: their openings differ throughout.
    for (std::size_t a = 0; a < tracks.size(); ++a)
        for (std::size_t b = a + 1; b < tracks.size(); ++b) {
            const auto x = tracks[a]->decodeAll();
            const auto y = tracks[b]->decodeAll();
            double diff = 0;
            for (std::size_t i = 0; i < 44100; ++i) diff += std::abs(double(x[i]) - y[i]);
            EXPECT_GT(diff / 44100, 500) << "music" << a + 1 << " and music" << b + 1;
        }
}

TEST(Synth, EnvelopeShape) {
    synth::Envelope e{0.1f, 0.2f, 0.5f, 0.4f};
    struct Case {
        float t, held, level;
    };
    const Case cases[] = {
        {0.0f, 1, 0},
        {0.05f, 1, 0.5f},
        {0.1f, 1, 1},
        {0.2f, 1, 0.75f},
        {0.5f, 1, 0.5f},
        {1.2f, 1, 0.25f},
        {1.4f, 1, 0},
        {5, 1, 0},
        // Released during the attack: the release falls from where the level was, not from 1.
        {0.05f, 0.05f, 0.5f},
        {0.25f, 0.05f, 0.25f},
        {0.46f, 0.05f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(e.level(c.t, c.held), c.level, 1e-4) << c.t << " held " << c.held;
}

TEST(Synth, WrappedNotesAndEchoesFoldIntoTheLoopsStart) {
    synth::Instrument ins;
    ins.env = {0.001f, 0.01f, 1.0f, 0.05f};
    synth::Buffer wrapped(1000, 1.0);
    synth::Buffer cut(1000, 1.0);
    wrapped.note(ins, 0.9, 0.2, 69, 1, true);
    cut.note(ins, 0.9, 0.2, 69, 1, false);
    double headW = 0, headC = 0;
    for (int i = 0; i < 100; ++i) {
        headW += std::abs(wrapped.data()[i]);
        headC += std::abs(cut.data()[i]);
    }
    EXPECT_GT(headW, 10);  // the note's last 0.1 s and its release sound at the start
    EXPECT_EQ(headC, 0);

    synth::Buffer e(1000, 1.0);
    e.data()[900] = 1;
    e.echo(0.2f, 0.5f, 1.0f, true);
    // Around the loop the echoes never stop feeding back: the first repeat, at 900 + 200 - 1000
    // = 100, settles at x = 1 + x / 32 (five hops back to itself), each later one half the last.
    const float x = 32.0f / 31.0f;
    EXPECT_NEAR(e.data()[100], x, 1e-3);
    EXPECT_NEAR(e.data()[300], x / 2, 1e-3);
    EXPECT_NEAR(e.data()[900], 1 + x / 16, 1e-3);
    EXPECT_NEAR(e.data()[50], 0, 1e-6);
}

}  // namespace
}  // namespace glom
