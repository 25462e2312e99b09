// Audio sources on the silent backend: the timeline a game can rely on without a sound card.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"

namespace glom {
namespace {

// A clip of exactly `seconds` of silence at 1 kHz: lengths are exact in frames.
std::shared_ptr<AudioClip> clipOf(double seconds, const char* name = "test") {
    // Rounding guards against a product that lands just below a whole number, which a plain cast
    // would cut by one sample. One second is 1000 zero samples, and a frame of 0.1 s covers 100 of
    // them.
    auto c =
        std::make_shared<AudioClip>(std::vector<std::int16_t>(static_cast<std::size_t>(std::lround(seconds * 1000))), 1, 1000);
    c->setAssetName(name);
    return c;
}

class SilentAudio : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is chosen before any source plays, so the tests behave alike on machines
        // with and without a sound device.
        world.service<AudioService>()->useSilentBackend();
        src = &world.create("Speaker").addComponent<AudioSource>();
    }
    // Frames of 0.1 s: steps of a tenth keep the arithmetic readable.
    void run(int frames, float dt = 0.1f) {
        for (int i = 0; i < frames; ++i) world.frame(dt);
    }
    World world;
    AudioSource* src = nullptr;
};

TEST_F(SilentAudio, PlaysForTheClipsLengthOfRealTimeEvenWhilePaused) {
    ASSERT_EQ(world.service<AudioService>()->backendName(), "silent");
    src->setClip(clipOf(1.0));
    // Giving the source a clip does not start it; play() does.
    EXPECT_FALSE(src->isPlaying());
    src->play();
    EXPECT_TRUE(src->isPlaying());
    run(3);
    // The time is a sum of 0.1f steps, which are not exact tenths, so it is compared with a
    // tolerance.
    EXPECT_NEAR(src->time(), 0.3, 1e-6);
    // The game's pause scales game time to 0; the clip runs on real time and still ends.
    world.time().timeScale = 0;
    run(6);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.9, 1e-6);
    // The tenth frame brings the total to 1.0 s, the clip's length. The source then stops and its
    // time goes back to exactly 0.
    run(1);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(src->time(), 0);
}

TEST_F(SilentAudio, PlayRestartsFromTheStartAndStopEndsEverything) {
    src->setClip(clipOf(1.0));
    src->play();
    run(8);
    src->play();  // from the start again: a full second from here
    // 0.8 s had been played before the restart. Had play() gone on from there, the clip would have
    // ended within the next few frames instead of standing at 0.9 s.
    run(9);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_NEAR(src->time(), 0.9, 1e-6);
    // This one-shot lasts far longer than the rest of the test, so the two checks below hold only
    // if stop() ends one-shots along with the clip.
    src->playOneShot(clipOf(5.0));
    src->stop();
    EXPECT_FALSE(src->isPlaying());
    run(1);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(SilentAudio, OneShotsOverlapTheClipAndEachOther) {
    src->setClip(clipOf(0.5));
    src->play();
    // The clip runs to 0.5 s and this one-shot to 1.0 s. The short one starts at 0.3 s and also
    // ends at 0.5 s, so after ten frames nothing is left.
    src->playOneShot(clipOf(1.0, "long"));
    run(3);
    src->playOneShot(clipOf(0.2, "short"));
    run(3);  // 0.6 s: the clip is over, the long one-shot is not
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(src->time(), 0);  // time() is the clip's, which has ended
    run(4);
    EXPECT_FALSE(src->isPlaying());
    // A one-shot does not replace the clip: playing it again still works.
    src->play();
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(SilentAudio, LoopingClipWrapsAndNeverEnds) {
    src->setClip(clipOf(0.4));
    src->setLoop(true);
    src->play();
    run(11);
    EXPECT_TRUE(src->isPlaying());
    // Two full rounds take 0.8 s, and 1.1 - 0.8 leaves 0.3 s into the third.
    EXPECT_NEAR(src->time(), 0.3, 1e-6);  // 1.1 s into a 0.4 s loop
}

TEST_F(SilentAudio, PauseHoldsThePlaceAndUnPauseGoesOn) {
    src->setClip(clipOf(1.0));
    src->play();
    run(4);
    src->pause();
    EXPECT_FALSE(src->isPlaying());
    // Two seconds pass, twice the clip's length, so a source that kept counting while paused would
    // have run out.
    run(20);
    EXPECT_NEAR(src->time(), 0.4, 1e-6);
    src->unPause();
    EXPECT_TRUE(src->isPlaying());
    // From the held 0.4 s, five frames reach 0.9 s, still inside the clip; the sixth completes the
    // second and ends it.
    run(5);
    EXPECT_TRUE(src->isPlaying());
    run(1);
    EXPECT_FALSE(src->isPlaying());
}

TEST_F(SilentAudio, ChangingTheClipStopsTheOldOneAndVolumeIsClamped) {
    // The clip is kept in a variable because the second setClip needs the very same object, not
    // another one of equal length.
    auto a = clipOf(1.0, "a");
    src->setClip(a);
    src->play();
    src->setClip(a);  // the same clip again: nothing changes
    EXPECT_TRUE(src->isPlaying());
    src->setClip(clipOf(1.0, "b"));
    EXPECT_FALSE(src->isPlaying());
    struct Case {
        float in, out;
    };
    // NaN gets its own case because it compares false with both limits, so a simple clamp could
    // let it through. It is expected to become 0, like a negative volume.
    for (Case c : {Case{0.25f, 0.25f}, Case{-1.0f, 0.0f}, Case{3.0f, 1.0f}, Case{NAN, 0.0f}}) {
        src->setVolume(c.in);
        EXPECT_FLOAT_EQ(src->volume(), c.out) << c.in;
    }
}

TEST_F(SilentAudio, DisablingOrDestroyingTheSourceSilencesIt) {
    src->setClip(clipOf(2.0));
    src->play();
    src->setEnabled(false);
    EXPECT_FALSE(src->isPlaying());

    auto& other = world.create("Other").addComponent<AudioSource>();
    other.setClip(clipOf(2.0));
    other.setLoop(true);
    other.playOnAwake = true;
    // The clip and the flag were set after the component had been added, so the source is switched
    // off and on to go through enabling again with both in place.
    other.setEnabled(false);
    other.setEnabled(true);  // enabling with playOnAwake starts the clip
    EXPECT_TRUE(other.isPlaying());
}

TEST(AudioBackendChoice, ProcessWideSilentChoiceReachesNewWorlds) {
    // The choice holds for the whole process, so the earlier value is remembered and put back at
    // the end for the tests that follow.
    const bool was = audio::silentBackendChosen();
    audio::useSilentBackend();
    {
        World w;
        // Nothing was chosen on this world's own service; the name shows that it picked up the
        // process-wide choice.
        EXPECT_EQ(w.service<AudioService>()->backendName(), "silent");
    }
    audio::useSilentBackend(false);
    EXPECT_FALSE(audio::silentBackendChosen());
    audio::useSilentBackend(was);
}

// --- clips from files and scene data --------------------------------------------------------

class ClipFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a folder named after itself, so files of one test can't be found by
        // another.
        dir = std::filesystem::temp_directory_path() /
              ("glom-clips-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(dir);
        // folder() returns a reference to a setting shared by the process. Its old value is saved
        // here and restored in TearDown, before the temporary folder is deleted.
        saved = AudioClip::folder();
        AudioClip::folder() = dir;
    }
    void TearDown() override {
        AudioClip::folder() = saved;
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when a test loads it. Binary mode keeps the bytes unchanged.
    void writeBytes(const std::string& file, const std::string& bytes) { std::ofstream(dir / file, std::ios::binary) << bytes; }
    // A minimal PCM WAV: `channels`, `rate`, `bits` (8 or 16), `frames` of a ramp.
    std::string wav(int channels, int rate, int bits, int frames) {
        std::string s;
        // WAV numbers are little-endian. Shifting the bytes out lowest first gives the right order
        // on any host.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
        };
        auto u16 = [&](std::uint16_t v) {
            s += static_cast<char>(v & 0xff);
            s += static_cast<char>(v >> 8);
        };
        const std::uint32_t bytes = static_cast<std::uint32_t>(frames * channels * bits / 8);
        s += "RIFF";
        // The RIFF size counts what follows this field: the 44 header bytes less the first 8, so
        // 36, plus the samples. 100 mono frames of 16 bits give 236.
        u32(36 + bytes);
        s += "WAVEfmt ";
        u32(16);
        // Format 1 means uncompressed PCM. The fields after it are channels, rate, bytes per
        // second, bytes per frame and bits per sample, in the fixed order of the format.
        u16(1);
        u16(static_cast<std::uint16_t>(channels));
        u32(static_cast<std::uint32_t>(rate));
        u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
        u16(static_cast<std::uint16_t>(channels * bits / 8));
        u16(static_cast<std::uint16_t>(bits));
        s += "data";
        u32(bytes);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c) {
                // Eight-bit samples are unsigned with silence at 128, so the first channel is
                // silent. The 16-bit ramp rises by 10 a frame, with the second channel mirrored;
                // it wraps in long clips, but the tests look at frame 3, well before that.
                if (bits == 8)
                    s += static_cast<char>(128 + 100 * c);
                else
                    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(f * (c ? -10 : 10))));
            }
        return s;
    }
    std::filesystem::path dir, saved;
};

TEST_F(ClipFiles, WavFormatsDecodeToSixteenBitWithExactLength) {
    struct Case {
        int channels, rate, bits, frames;
        double length;
    };
    // The lengths are frames divided by rate: 22050 / 22050 = 1, 11025 / 44100 = 0.25 and 4000 /
    // 8000 = 0.5.
    for (Case c : {Case{1, 22050, 16, 22050, 1.0}, Case{2, 44100, 16, 11025, 0.25}, Case{1, 8000, 8, 4000, 0.5}}) {
        std::string name = "w" + std::to_string(c.channels) + "_" + std::to_string(c.rate) + "_" + std::to_string(c.bits);
        writeBytes(name + ".wav", wav(c.channels, c.rate, c.bits, c.frames));
        auto clip = AudioClip::loadNamed(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_EQ(clip->name(), name);
        EXPECT_EQ(clip->channels(), c.channels) << name;
        EXPECT_EQ(clip->sampleRate(), c.rate) << name;
        EXPECT_EQ(clip->frames(), static_cast<std::size_t>(c.frames)) << name;
        EXPECT_DOUBLE_EQ(clip->length(), c.length) << name;
        if (c.bits == 16) {
            // Samples are interleaved by channel, so frame 3 of the first channel is at 3 *
            // channels and holds 3 * 10 = 30. The second channel follows it with -30.
            EXPECT_EQ(clip->samples()[3 * c.channels], 30) << name;  // the ramp survives untouched
            if (c.channels == 2) {
                EXPECT_EQ(clip->samples()[3 * 2 + 1], -30) << name;
            }
        } else {
            EXPECT_EQ(clip->samples()[0], 0) << name;  // unsigned 8-bit silence is 0 after conversion
        }
    }
}

TEST_F(ClipFiles, BrokenFilesGiveAnErrorNamingTheFile) {
    const std::string good = wav(1, 8000, 16, 100);
    struct Case {
        const char* file;
        std::string bytes;
        const char* says;
    };
    // Each row fails at a different stage: no known signature, a header cut off at byte 30 inside
    // the format chunk, a sound header with no samples, and an Ogg signature followed by junk.
    const Case cases[] = {
        {"text.wav", "this is not sound", "neither a WAV"},
        {"cut.wav", good.substr(0, 30), "not a readable WAV"},
        {"empty.wav", wav(1, 8000, 16, 0), "holds no samples"},
        {"bad.ogg", "OggS" + std::string(200, 'x'), "not a readable Ogg Vorbis"},
    };
    for (const Case& c : cases) {
        writeBytes(c.file, c.bytes);
        // loadNamed takes a name without its extension, so the test passes the stem, while the
        // error must still give the full path.
        std::string stem = std::filesystem::path(c.file).stem().string();
        try {
            AudioClip::loadNamed(stem);
            // Reached only if the load returned, which is a failure too. An exception of another
            // type is not caught here and also fails the test.
            ADD_FAILURE() << c.file << " loaded";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find((dir / c.file).string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A name with no file behind it is not an exception but a null result; throwing is kept for
    // files that exist and can't be read.
    EXPECT_EQ(AudioClip::loadNamed("missing"), nullptr);
    EXPECT_EQ(AudioClip::loadNamed("../audio/pickup"), nullptr);  // names never leave the folder
}

TEST_F(ClipFiles, SceneDataNamesClipsAndABrokenOneFailsTheLoadWithItsFile) {
    // 1500 frames at 1000 Hz make the 1.5 s checked below.
    writeBytes("hum.wav", wav(1, 1000, 16, 1500));
    // The RIFF and WAVE marks are in place, so the file passes for a WAV at first sight and fails
    // on what follows.
    writeBytes("broken.wav", "RIFF1234WAVEjunk");
    const std::filesystem::path scenes = dir / "scenes";
    std::filesystem::create_directories(scenes);
    std::ofstream(scenes / "Good.json") << R"({"objects": [{"name": "Radio", "components": [
        {"type": "AudioSource", "clip": "hum", "volume": 0.5, "loop": false, "playOnAwake": true}]}]})";
    std::ofstream(scenes / "Bad.json") << R"({"objects": [{"name": "Radio", "components": [
        {"type": "AudioSource", "clip": "broken"}]}]})";
    std::ofstream(scenes / "Unknown.json") << R"({"objects": [{"name": "Radio", "components": [
        {"type": "AudioSource", "clip": "nothing-by-this-name"}]}]})";
    World w;
    w.service<AudioService>()->useSilentBackend();
    w.addSceneFolder(scenes);
    std::string err;
    ASSERT_TRUE(w.loadScene("Good", &err)) << err;
    auto* src = w.find("Radio")->getComponent<AudioSource>();
    ASSERT_NE(src, nullptr);
    ASSERT_NE(src->clip(), nullptr);
    EXPECT_EQ(src->clip()->name(), "hum");
    EXPECT_DOUBLE_EQ(src->clip()->length(), 1.5);
    EXPECT_FLOAT_EQ(src->volume(), 0.5f);
    EXPECT_TRUE(src->isPlaying());  // playOnAwake

    // The scene file itself is valid; its clip is what can't be read. The message must lead to the
    // sound file, since the scene gives just the name "broken".
    EXPECT_FALSE(w.loadScene("Bad", &err));
    EXPECT_NE(err.find((dir / "broken.wav").string()), std::string::npos) << err;
    // A clip that can't be found fails the whole load as well, so a misspelt name in scene data
    // does not pass as a silent source.
    EXPECT_FALSE(w.loadScene("Unknown", &err));
    EXPECT_NE(err.find("nothing-by-this-name"), std::string::npos) << err;
    EXPECT_EQ(w.sceneName(), "Good");  // the running scene stays
    // The loaded clip stays in the shared asset store, while its file is about to be deleted.
    // Removing it keeps a later test from getting this "hum".
    assets().remove<AudioClip>("hum");
}

}  // namespace
}  // namespace glom
