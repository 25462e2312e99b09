// Music is streamed: an Ogg Vorbis clip loads its format and length only, and each playing voice
// decodes it a block at a time, so memory stays small whatever the track's length.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_stream.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

const fs::path kTone = fs::path(GLOM_TEST_DATA) / "audio" / "tone.ogg";  // 0.25 s of 440 Hz at 0.5
const char* const kPlaylist[] = {"Morning Park", "Sunset Sands", "Paper Waltz", "Night Drive", "Rainy Window"};

std::vector<unsigned char> bytesOf(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

double seconds(const std::function<void()>& f) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

TEST(StreamedClips, AnOggClipHoldsNoSamplesAndKnowsItsExactLength) {
    auto clip = AudioClip::loadFile(kTone);
    ASSERT_TRUE(clip->streamed());
    EXPECT_TRUE(clip->samples().empty());
    EXPECT_EQ(clip->name(), "tone");
    EXPECT_EQ(clip->channels(), 1);
    EXPECT_EQ(clip->sampleRate(), 22050);
    // The length from the file's last page equals what a whole decode yields.
    auto whole = detail::decodeVorbis(bytesOf(kTone), kTone.string());
    EXPECT_EQ(clip->frames(), whole->frames());
    EXPECT_NEAR(clip->length(), 0.25, 1.0 / 22050);
    EXPECT_EQ(clip->decodeAll(), whole->samples());
    // WAV files stay whole in memory.
    auto effect = AudioClip::loadNamed("pickup");
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(effect->streamed());
    EXPECT_FALSE(effect->samples().empty());
}

TEST(StreamedClips, ReadingInAnyBlockSizeAndRewindingGivesTheWholeDecode) {
    auto clip = AudioClip::loadFile(kTone);
    const std::vector<std::int16_t> whole = detail::decodeVorbis(bytesOf(kTone), kTone.string())->samples();
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{333}, std::size_t{4096}, std::size_t{100000}}) {
        SCOPED_TRACE(block);
        auto s = clip->openStream();
        std::vector<std::int16_t> got, buf(block);
        for (int pass = 0; pass < 2; ++pass) {
            got.clear();
            for (std::size_t n; (n = s->read(buf.data(), block)) > 0;) {
                EXPECT_LE(n, block);
                got.insert(got.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
            }
            EXPECT_EQ(got, whole) << "pass " << pass;
            EXPECT_EQ(s->read(buf.data(), block), 0u) << "stays at the end";
            ASSERT_TRUE(s->rewind());
        }
    }
}

TEST(StreamedClips, ThePlaylistTracksLastOneToThreeMinutesAndLoadWithoutBeingDecoded) {
    for (const char* name : kPlaylist) {
        SCOPED_TRACE(name);
        auto clip = AudioClip::loadNamed(name);
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(clip->streamed());
        EXPECT_GE(clip->length(), 60);
        EXPECT_LE(clip->length(), 180);
        // Decoded whole it would be megabytes; playing, it holds the decoder alone.
        EXPECT_GT(clip->frames() * clip->channels() * sizeof(std::int16_t), 2u << 20);
        EXPECT_LT(clip->openStream()->memoryUsed(), 1u << 20);
    }
    // Knowing the length costs a look at the file, not a decode: far less than decoding it.
    const fs::path longest = AudioClip::folder() / "Rainy Window.ogg";
    double probe = seconds([&] { (void)AudioClip::loadFile(longest); });
    auto clip = AudioClip::loadFile(longest);
    double decode = seconds([&] { (void)clip->decodeAll(); });
    EXPECT_LT(probe * 20, decode) << "load " << probe << " s, decode " << decode << " s";
    // The tracks are different pieces throughout, not one rendered five times.
    std::vector<std::vector<std::int16_t>> openings;
    for (const char* name : kPlaylist) {
        auto s = AudioClip::loadNamed(name)->openStream();
        std::vector<std::int16_t> buf(22050 * 20);
        buf.resize(s->read(buf.data(), buf.size()));
        openings.push_back(std::move(buf));
    }
    for (std::size_t a = 0; a < openings.size(); ++a)
        for (std::size_t b = a + 1; b < openings.size(); ++b) {
            double diff = 0;
            const std::size_t n = std::min(openings[a].size(), openings[b].size());
            for (std::size_t i = 0; i < n; ++i) diff += std::abs(double(openings[a][i]) - openings[b][i]);
            EXPECT_GT(diff / static_cast<double>(n), 300) << kPlaylist[a] << " and " << kPlaylist[b];
        }
}

TEST(StreamedClips, APlayingStreamCostsTheSameForAShortAndALongTrack) {
    auto shortOne = AudioClip::loadFile(kTone)->openStream();
    auto longOne = AudioClip::loadNamed("Rainy Window")->openStream();
    std::vector<std::int16_t> buf(4096);
    for (int i = 0; i < 200; ++i) longOne->read(buf.data(), buf.size());  // well into the track
    EXPECT_LT(longOne->memoryUsed(), 1u << 20);
    EXPECT_LE(longOne->memoryUsed(), 2 * shortOne->memoryUsed());
}

TEST(StreamedClips, ABrokenOrMissingStreamIsRefusedNamingTheFile) {
    const fs::path dir = fs::temp_directory_path() / ("glom-stream-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto good = bytesOf(kTone);
    struct Case {
        const char* file;
        std::vector<unsigned char> bytes;
        const char* says;
    };
    const Case cases[] = {
        {"headers-only.ogg", std::vector<unsigned char>(good.begin(), good.begin() + 60), "not a readable Ogg Vorbis"},
        {"garbage.ogg",
         [] {
             std::vector<unsigned char> b = {'O', 'g', 'g', 'S'};
             b.resize(500, 0x5a);
             return b;
         }(),
         "not a readable Ogg Vorbis"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        try {
            AudioClip::loadFile(dir / c.file);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const AudioError& e) {
            EXPECT_NE(std::string(e.what()).find((dir / c.file).string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // A clip whose file went away after loading cannot open a stream; it says which file.
    fs::copy_file(kTone, dir / "gone.ogg");
    auto clip = AudioClip::loadFile(dir / "gone.ogg");
    fs::remove(dir / "gone.ogg");
    try {
        clip->openStream();
        ADD_FAILURE() << "opened a stream of a deleted file";
    } catch (const AudioError& e) {
        EXPECT_NE(std::string(e.what()).find("gone.ogg"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

// The disk driver writes the device's mix (signed 16-bit stereo at 44.1 kHz) to a file.
class StreamedMixer : public ::testing::Test {
protected:
    void SetUp() override {
        wasSilent = audio::silentBackendChosen();
        audio::useSilentBackend(false);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        audio::closeDevice();
    }
    void TearDown() override {
        audio::closeDevice();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        fs::remove(out);
        audio::useSilentBackend(wasSilent);
    }
    // Plays the tone for `ms` of real time and returns how many output samples were above half
    // the tone's peak, and the peak.
    std::pair<std::size_t, int> play(bool loop, int ms, bool stopEarly = false) {
        {
            World w;
            auto& src = w.create("Speaker").addComponent<AudioSource>();
            src.setClip(AudioClip::loadFile(kTone));
            src.setLoop(loop);
            src.play();
            EXPECT_NE(w.service<AudioService>()->backendName().find("disk"), std::string::npos);
            std::this_thread::sleep_for(std::chrono::milliseconds(stopEarly ? ms / 2 : ms));
            if (stopEarly) {
                src.stop();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms / 2));
            }
        }
        audio::closeDevice();
        const auto bytes = bytesOf(out);
        const auto* pcm = reinterpret_cast<const std::int16_t*>(bytes.data());
        std::size_t loud = 0;
        int peak = 0;
        for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
            loud += std::abs(static_cast<int>(pcm[i])) > 8000;
        }
        return {loud, peak};
    }
    bool wasSilent = false;
    fs::path out = fs::temp_directory_path() / ("glom-stream-audio-" + std::to_string(::getpid()) + ".raw");
};

TEST_F(StreamedMixer, AStreamedClipReachesTheDeviceOnceOrLoopingUntilStopped) {
    // A sine is above half its peak two thirds of the time: 0.25 s of 44.1 kHz stereo gives
    // ~14700 such samples.
    auto [once, peak] = play(false, 700);
    EXPECT_NEAR(peak, 16384, 16384 * 0.1);
    EXPECT_GT(once, 12500u) << "the resampler rounds off a few milliseconds at the edges";
    EXPECT_LT(once, 16000u) << "played once, then silence";
    auto [looped, loopPeak] = play(true, 700);
    EXPECT_NEAR(loopPeak, 16384, 16384 * 0.1);
    EXPECT_GT(looped, 2 * once) << "a looping stream starts over at its end";
    auto [stopped, stoppedPeak] = play(true, 800, true);
    (void)stoppedPeak;
    EXPECT_GT(stopped, once);
    EXPECT_LT(stopped, looped) << "nothing after the stop";
}

}  // namespace
}  // namespace glom
