// The real game binary: the console's read-outs of the quality level and the frame-rate target
// through a settings session, and the quality levels as the window draws them.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/image_file.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& f) {
    std::ifstream in(f);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SettingsBinary : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("glom-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a console script headless; returns the printed lines and the exit status.
    std::pair<std::vector<std::string>, int> console(const std::string& script) {
        std::ofstream(dir / "script.txt") << script;
        std::string cmd = std::string("env LC_ALL=C '") + GLOM_BINARY + "' --headless --data-dir '" + (dir / "data").string() +
                          "' --script '" + (dir / "script.txt").string() + "' >'" + (dir / "out.txt").string() + "' 2>'" +
                          (dir / "err.txt").string() + "'";
        int raw = std::system(cmd.c_str());
        std::vector<std::string> lines;
        std::istringstream in(readText(dir / "out.txt"));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return {lines, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
    }

    fs::path dir;
};

TEST_F(SettingsBinary, QualityAndTargetfpsReadWhatTheSettingsApplied) {
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"quality", "0"},
        {"targetfps", "-1"},  // nothing has set a target yet
        {"store set Graphics int 1", "ok"},
        {"store set FPSCap int 5", "ok"},
        {"load Settings", "ok"},
        {"frames 1", "ok"},
        {"quality", "1"},
        {"targetfps", "-1"},  // a stored cap of 5 sets none
        {"get Settings SettingsButtons FPSCap", "5"},
        {"call Settings Settings FPSMax", "ok"},
        {"targetfps", "300"},
        {"static Settings.FPSCap", "2"},
        {"call Settings Settings High", "ok"},
        {"quality", "2"},
        {"store get Graphics", "2"},
        {"click Canvas/Rows/FrameRate/FPS60", "clicked"},
        {"targetfps", "60"},
        {"get Settings SettingsButtons FPSCap", "1"},
        {"click Canvas/Rows/FrameRate/FPS60", "not interactable"},
        {"get Music MusicPlayer isPlaying", "true"},
        {"get Music MusicPlayer playRandomClips", "true"},
        {"quality 2", "error: unexpected '2'"},
        {"targetfps now", "error: unexpected 'now'"},
    };
    std::string script;
    for (const auto& s : steps) script += s.first + "\n";
    auto [lines, status] = console(script);
    EXPECT_EQ(status, 1) << "the two bad lines fail the run";
    ASSERT_EQ(lines.size(), steps.size()) << readText(dir / "err.txt");
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(lines[i], steps[i].second) << steps[i].first;
}

// The three quality levels of one level, drawn by the real window (Mesa's offscreen driver):
// each differs from the others, and the shadows low quality leaves out darken the ground.
TEST_F(SettingsBinary, TheThreeQualityLevelsLookDifferentInTheWindow) {
    std::vector<std::vector<float>> shots, ground;
    for (int q = 0; q < 3; ++q) {
        const fs::path data = dir / ("data" + std::to_string(q));
        std::ofstream(dir / "store.txt") << "store set Graphics int " << q << "\nstore save\n";
        std::string prep = std::string("'") + GLOM_BINARY + "' --headless --data-dir '" + data.string() + "' --script '" +
                           (dir / "store.txt").string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(prep.c_str()), 0);
        const fs::path png = dir / ("q" + std::to_string(q) + ".png");
        std::string cmd = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=4 ASAN_OPTIONS=detect_leaks=0 '" +
                          std::string(GLOM_BINARY) + "' --scene MainLevel --data-dir '" + data.string() + "' --screenshot '" +
                          png.string() + "' --frames 30 >'" + (dir / "shot.txt").string() + "' 2>&1";
        int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << readText(dir / "shot.txt");
        const glom::ImageFile image(png.string(), 3);
        ASSERT_TRUE(image.ok());
        const int w = image.width(), h = image.height();
        const unsigned char* px = image.pixels();
        // The interface is the same at every level, so whole frames differ by the 3D view alone;
        // the lower middle of the screen is ground around the ball.
        std::vector<float> lum, near;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 3;
                lum.push_back(0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]);
                if (y >= h / 2 && y < h * 7 / 8 && x >= w / 4 && x < w * 3 / 4) near.push_back(lum.back());
            }
        shots.push_back(std::move(lum));
        ground.push_back(std::move(near));
    }
    auto meanDiff = [](const std::vector<float>& a, const std::vector<float>& b) {
        double d = 0;
        for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
        return d / static_cast<double>(a.size());
    };
    // Share of pixels that differ visibly (edges drawn otherwise, objects that are there or not).
    auto changed = [](const std::vector<float>& a, const std::vector<float>& b) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += std::abs(a[i] - b[i]) > 10;
        return static_cast<double>(n) / static_cast<double>(a.size());
    };
    auto mean = [](const std::vector<float>& a) {
        double s = 0;
        for (float v : a) s += v;
        return s / static_cast<double>(a.size());
    };
    // Measured at about 1.9 %, 0.4 % and 1.8 % of the frame: medium adds the shadow pass and 4x
    // anti-aliasing, high the far horizon and finer shadow edges.
    EXPECT_GT(changed(shots[0], shots[1]), 0.009) << "low and medium drawn alike";
    EXPECT_GT(changed(shots[1], shots[2]), 0.002) << "medium and high drawn alike";
    EXPECT_GT(changed(shots[0], shots[2]), 0.009) << "low and high drawn alike";
    EXPECT_GT(meanDiff(shots[0], shots[1]), 0.3);
    EXPECT_LT(mean(ground[1]), mean(ground[0]) - 0.5) << "medium quality should darken the ground with shadows";
    EXPECT_LT(mean(ground[2]), mean(ground[0]) - 0.5) << "high quality should darken the ground with shadows";
}

}  // namespace
