// The real game binary in a real X window: a virtual X server with Mesa's software renderer,
// `glom --screenshot`, and the colours where the test scene puts its objects and widgets.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/image_file.h"

namespace {

struct Pixel {
    int r, g, b;
};

TEST(WindowScreenshot, TheGameDrawsTheSceneInAnXWindow) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
        FAIL() << "xvfb-run is missing: tools/install-deps.sh installs it (package xvfb)";
    auto dir = std::filesystem::temp_directory_path() / ("glom-xvfb-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto shot = dir / "shot.png";
    // In a sanitizer build the X and GL client libraries are unloaded at exit with blocks they
    // still hold, which the leak checker would report against the game; leaks of our own code are
    // checked by the in-process tests.
    std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=4 xvfb-run -a -s '-screen 0 "
        "1280x720x24' '" +
        std::string(GLOM_BINARY) + "' --scenes '" GLOM_TEST_DATA "/screens' --scene ScreenBasic --data-dir '" + dir.string() +
        "' --screenshot '" + shot.string() + "' --frames 3 >'" + (dir / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    const glom::ImageFile image(shot.string(), 3);
    ASSERT_TRUE(image.ok()) << shot;
    const int w = image.width(), h = image.height();
    const unsigned char* data = image.pixels();
    ASSERT_EQ(w, 1280);
    ASSERT_EQ(h, 720);
    auto at = [&](int x, int y) {
        const unsigned char* p = data + (static_cast<std::size_t>(y) * w + x) * 3;
        return Pixel{p[0], p[1], p[2]};
    };
    struct Spot {
        const char* what;
        int x, y;
        bool (*ok)(Pixel);
    };
    const Spot spots[] = {
        {"sky, blue at the top", 640, 10, [](Pixel p) { return p.b > p.r + 60 && p.b > 180; }},
        {"red cube", 470, 380, [](Pixel p) { return p.r > 120 && p.g < 50 && p.b < 50; }},
        {"blue sphere", 808, 350, [](Pixel p) { return p.b > 2 * p.r && p.b > 120; }},
        {"green ground", 640, 650, [](Pixel p) { return p.g > p.r + 30 && p.g > p.b + 30; }},
        {"filled bar", 60, 47, [](Pixel p) { return p.g > 230 && p.r < 30 && p.b < 30; }},
        {"orange pause button", 1102, 90, [](Pixel p) { return p.r > 240 && p.g > 100 && p.g < 150 && p.b < 30; }},
        {"joystick knob", 166, 553, [](Pixel p) { return p.r > 230 && p.g > 230 && p.b > 230; }},
    };
    for (const Spot& s : spots) {
        Pixel p = at(s.x, s.y);
        EXPECT_TRUE(s.ok(p)) << s.what << " at (" << s.x << ", " << s.y << "): " << p.r << " " << p.g << " " << p.b;
    }
    std::filesystem::remove_all(dir);
}

TEST(WindowScreenshot, TheWindowFlagGivesAPhoneShapedWindowAndBadSizesAreRefused) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) FAIL() << "xvfb-run is missing";
    auto dir = std::filesystem::temp_directory_path() / ("glom-xvfb-phone-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto shot = dir / "shot.png";
    std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LP_NUM_THREADS=4 xvfb-run -a -s '-screen 0 "
        "1600x1600x24' '" +
        std::string(GLOM_BINARY) + "' --window 720x1280 --scene MainMenu --data-dir '" + dir.string() + "' --screenshot '" +
        shot.string() + "' --frames 3 >'" + (dir / "out.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const glom::ImageFile image(shot.string(), 3);
    ASSERT_TRUE(image.ok()) << shot;
    EXPECT_EQ(image.width(), 720);
    EXPECT_EQ(image.height(), 1280);

    // Each bad form exits with the usage error (2) before any window opens.
    for (const char* flags :
         {"--window 720", "--window 0x1280", "--window 720x99999", "--window 720x1280 --fullscreen",
          "--headless --frames 1 --window 720x1280", "--headless --frames 1 --fullscreen", "--fullscreen=yes"}) {
        std::string bad = "'" + std::string(GLOM_BINARY) + "' " + flags + " >/dev/null 2>&1";
        int raw = std::system(bad.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << flags;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
