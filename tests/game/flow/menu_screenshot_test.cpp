// The main menu and the level list as the real game draws them (Mesa's offscreen driver, no X
// server), checked at known points of a 1280x720 frame: the buttons where the layout puts them,
// in their colours, the chosen mode and the locked level greyed.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/image_file.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

class MenuScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("glom-flow-shot-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
    }

    // Draws the menu after `script` ran and 80 frames passed (the fade-in is over by then).
    void shoot(const std::string& script) {
        std::ofstream(dir / "script.txt") << script;
        fs::path png = dir / "menu.png";
        // Mesa's offscreen driver keeps a few allocations to the end of the process, which a
        // sanitizer build would report as leaks of the child; they are not the game's.
        std::string cmd = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=4 ASAN_OPTIONS=detect_leaks=0 '" +
                          std::string(GLOM_BINARY) + "' --scene MainMenu --data-dir '" + (dir / "data").string() +
                          "' --script '" + (dir / "script.txt").string() + "' --screenshot '" + png.string() +
                          "' --frames 80 >'" + (dir / "out.txt").string() + "' 2>&1";
        int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "glom failed: " << cmd;
        image = std::make_unique<glom::ImageFile>(png.string(), 3);
        ASSERT_TRUE(image->ok());
        pixels = image->pixels();
        w = image->width();
        h = image->height();
        ASSERT_EQ(w, 1280);
        ASSERT_EQ(h, 720);
    }
    Rgb at(int x, int y) const {
        const unsigned char* p = pixels + (static_cast<std::size_t>(y) * w + x) * 3;
        return {p[0], p[1], p[2]};
    }
    static bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4; }
    static std::string str(Rgb c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }
    void expectColour(int x, int y, Rgb want, const char* what) {
        Rgb got = at(x, y);
        EXPECT_TRUE(near(got, want)) << what << " at " << x << "," << y << ": got " << str(got) << ", want " << str(want);
    }

    fs::path dir;
    std::unique_ptr<glom::ImageFile> image;
    const unsigned char* pixels = nullptr;
    int w = 0, h = 0;
};

// The scene's colours (tools/scenes/flow_scenes.py).
constexpr Rgb kBackground{0x14, 0x21, 0x3d};
constexpr Rgb kPlay{0x2a, 0x9d, 0x8f};
constexpr Rgb kNeutral{0x3d, 0x5a, 0x80};
constexpr Rgb kDanger{0xc0, 0x39, 0x2b};

TEST_F(MenuScreenshot, MainPanelShowsItsButtonsWithTheChosenModeSelected) {
    shoot("");
    if (HasFatalFailure()) return;
    // Behind the panels the circling diorama shows through a dark veil: not a flat colour, and dark.
    Rgb back = at(20, 300);
    EXPECT_FALSE(near(back, kBackground)) << str(back);
    EXPECT_LT(back.r + back.g + back.b, 330) << str(back);
    expectColour(460, 300, kPlay, "Play button");
    expectColour(460, 400, kNeutral, "Levels button");
    expectColour(45, 617, kDanger, "Quit button");
    expectColour(650, 520, kDanger, "Survival button");
    // A fresh install plays normal mode: its button is the current choice, so it keeps its colour
    // and gets a light rim and a check, where a button that cannot be used would be greyed.
    expectColour(470, 520, kPlay, "Normal button");
    Rgb rim = at(453, 520);
    EXPECT_GT(rim.r + rim.g + rim.b, 650) << "the rim of the chosen mode: " << str(rim);
    int white = 0;
    for (int y = 484; y < 506; ++y)
        for (int x = 620; x < 642; ++x) white += at(x, y).r > 235 && at(x, y).g > 235 && at(x, y).b > 235;
    EXPECT_GT(white, 60) << "the check badge at the chosen button's corner";
    Rgb survivalRim = at(641, 520);
    EXPECT_LT(survivalRim.r + survivalRim.g + survivalRim.b, 650) << "no rim on the other mode: " << str(survivalRim);
}

TEST_F(MenuScreenshot, LevelListShowsTheOpenLevelAndGreysTheLockedOne) {
    shoot("store set levelReached int 1\nseconds 1.2\nclick Canvas/MainPanel/Levels\n");
    if (HasFatalFailure()) return;
    expectColour(390, 410, kPlay, "level 1 card");
    Rgb locked = at(670, 410);
    EXPECT_FALSE(near(locked, kPlay)) << str(locked);
    EXPECT_LT(locked.r + locked.g + locked.b, kPlay.r + kPlay.g + kPlay.b);
    // The main panel has gone: where Play was, the veiled backdrop shows.
    Rgb gone = at(480, 258);
    EXPECT_FALSE(near(gone, kPlay)) << "no Play button behind the list: " << str(gone);
}

}  // namespace
