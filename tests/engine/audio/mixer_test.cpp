// SDL_mixer really plays: SDL's disk driver writes the mixed output (signed 16-bit stereo) to a
// file, where the test finds the clip's samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"

namespace glom {
namespace {

// A 220 Hz sine of `seconds` at `amplitude`, 22050 Hz mono: the device resamples it to 44.1 kHz
// stereo, and a smooth wave keeps its peak through that.
std::shared_ptr<AudioClip> sine(double seconds, int amplitude) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 22050));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(6.283185307 * 220.0 * static_cast<double>(i) / 22050)));
    auto c = std::make_shared<AudioClip>(std::move(s), 1, 22050);
    c->setAssetName("sine");
    return c;
}

class Mixer : public ::testing::Test {
protected:
    void SetUp() override {
        wasSilent = audio::silentBackendChosen();
        audio::useSilentBackend(false);
        audio::closeDevice();
    }
    void TearDown() override {
        audio::closeDevice();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove(out);
        audio::useSilentBackend(wasSilent);  // other tests in this process chose silence
    }
    bool wasSilent = false;
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("glom-disk-audio-" + std::to_string(::getpid()) + ".raw");
};

TEST_F(Mixer, TheDiskDriverReceivesTheClipAtTheSourcesVolume) {
    struct Case {
        float volume;
        double expectedPeak;
    };
    for (Case c : {Case{1.0f, 12000}, Case{0.25f, 3000}}) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        audio::closeDevice();
        {
            World w;
            auto& src = w.create("Speaker").addComponent<AudioSource>();
            src.setClip(sine(0.3, 12000));
            src.setVolume(c.volume);
            src.play();
            ASSERT_NE(w.service<AudioService>()->backendName().find("disk"), std::string::npos)
                << w.service<AudioService>()->backendName();
            // The device plays in real time; the timeline follows the World's frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            for (int i = 0; i < 3; ++i) w.frame(0.1f);
            EXPECT_FALSE(src.isPlaying());
        }
        audio::closeDevice();  // flushes and closes the file

        std::ifstream in(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 44100u * 4 / 4) << "the disk driver wrote almost nothing";
        const auto* pcm = reinterpret_cast<const std::int16_t*>(bytes.data());
        const std::size_t n = bytes.size() / 2;
        int peak = 0;
        std::size_t loud = 0;
        for (std::size_t i = 0; i < n; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
            if (std::abs(static_cast<int>(pcm[i])) > c.expectedPeak / 2) ++loud;
        }
        EXPECT_NEAR(peak, c.expectedPeak, c.expectedPeak * 0.05) << "volume " << c.volume;
        // A sine is above half its peak two thirds of the time: 0.3 s of 44.1 kHz stereo gives
        // ~17600 such samples. Looped, the 0.6 s of playing would give twice as many.
        EXPECT_GT(loud, 16000u) << "volume " << c.volume;
        EXPECT_LT(loud, 19500u) << "volume " << c.volume;
    }
}

// The advertisements silence the music by setting its source's volume as data (scene, console)
// while a track plays: the change must reach the mixer, not only the field.
TEST_F(Mixer, VolumeSetAsDataReachesTheClipThatIsPlaying) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    audio::closeDevice();
    {
        World w;
        auto& src = w.create("Music").addComponent<AudioSource>();
        LiveContext ctx(w);
        src.type()->field("volume")->set(&src, Json(0.75), ctx);
        src.setClip(sine(1.2, 12000));
        src.play();
        ASSERT_NE(w.service<AudioService>()->backendName().find("disk"), std::string::npos);
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        src.type()->field("volume")->set(&src, Json(0), ctx);
        EXPECT_EQ(src.volume(), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        for (int i = 0; i < 15; ++i) w.frame(0.1f);
        EXPECT_FALSE(src.isPlaying());
    }
    audio::closeDevice();

    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* pcm = reinterpret_cast<const std::int16_t*>(bytes.data());
    int peak = 0;
    std::size_t loud = 0;
    for (std::size_t i = 0; i < bytes.size() / 2; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
        loud += std::abs(static_cast<int>(pcm[i])) > 4500;
    }
    EXPECT_NEAR(peak, 9000, 450) << "played at the volume set as data";
    // The whole clip at 0.75 would give ~70600 loud samples (1.2 s of 44.1 kHz stereo, two thirds
    // of a sine above half its peak); silenced after about a third of a second, far fewer.
    EXPECT_GT(loud, 5000u) << "the start was heard";
    EXPECT_LT(loud, 47000u) << "the volume set while playing did not reach the mixer";
}

TEST_F(Mixer, AnUnusableDeviceFallsBackToTheDummyDriverAndTheGameGoesOn) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    audio::closeDevice();
    log().clear();
    World w;
    auto& src = w.create("Speaker").addComponent<AudioSource>();
    src.setClip(sine(0.2, 1000));
    src.play();
    EXPECT_EQ(w.service<AudioService>()->backendName(), "SDL_mixer (dummy)");
    std::size_t warned = 0;
    for (const auto& l : log().lines())
        if (l.text.find("no-such-driver") != std::string::npos && l.text.find("dummy driver") != std::string::npos) ++warned;
    EXPECT_EQ(warned, 1u);  // says why, naming the driver that failed
    EXPECT_TRUE(src.isPlaying());
    w.frame(0.25f);
    EXPECT_FALSE(src.isPlaying());
}

}  // namespace
}  // namespace glom
