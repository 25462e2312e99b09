// The shipped levels as a player sees them, drawn by the real renderer: the ball stays in view
// through a run of autopilot play (what stands before it is see-through), the HUD's texts stand
// out from whatever lies behind them, and the phone's graphics API draws the same picture as the
// desktop's. The shots are written to look/ in the test's working folder, to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/widgets.h"
#include "game/autopilot/autopilot.h"
#include "game/ball/sticky_ball.h"
#include "tests/engine/render/gl_fixture.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Picture {
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    const std::uint8_t* at(int x, int y) const { return &px[(std::size_t(y) * w + x) * 4]; }
};

float luminance(const std::uint8_t* p) {
    auto lin = [](std::uint8_t c) {
        float v = c / 255.0f;
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(p[0]) + 0.7152f * lin(p[1]) + 0.0722f * lin(p[2]);
}

bool near(const std::uint8_t* a, const std::uint8_t* b, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
    return true;
}

class LevelLook : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().setEcho(false);
        world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
        std::string err;
        ASSERT_TRUE(world.loadScene(GetParam(), &err)) << err;
        setQualityLevel(world, 0);  // what a new player gets
        fs::create_directories("look");
    }
    void TearDown() override {
        log().setEcho(true);
        Statics::instance().resetAll();
    }

    Picture draw(GlRenderer& r, int w, int h) {
        interfaceOf(world).setScreenSize(Vec2(w, h));
        r.render(world, w, h);
        Picture p;
        EXPECT_TRUE(r.readPixels(p.px, p.w, p.h));
        return p;
    }
    void save(const Picture& p, const std::string& name) { writePng("look/" + name + ".png", p.px, p.w, p.h); }
    void playUntil(double seconds) {
        Autopilot::of(world).setEnabled(true);
        while (world.time().time < seconds) world.frame(1.0f / 60);
    }
    // Every renderer but those under `keep` (and `keep` itself) switched off; with `all`, all on.
    void showOnly(const SceneObject* keep, bool all = false) {
        // All of the world's renderers, switched off ones included (the render lists hold only
        // the enabled ones).
        for (MeshRenderer* mr : world.findComponents<MeshRenderer>()) {
            bool under = false;
            for (const SceneObject* o = &mr->object(); o; o = o->parent()) under |= o == keep;
            mr->setEnabled(all || under);
        }
    }
    // The share of the ball's own pixels that the full picture shows as the ball, and how many
    // pixels the ball covers. The ball's look comes from a picture of the ball alone (the sky
    // behind it): its pixels are the ones that differ from the sky alone.
    void ballInView(GlRenderer& r, int w, int h, const std::string& name, float& shown, int& covered) {
        SceneObject* ball = world.findWithTag("StickyBall");
        ASSERT_NE(ball, nullptr);
        SceneObject* holder = world.find("Ball/StickyObjects");
        Picture full = draw(r, w, h);
        save(full, name);
        // The ball's sphere alone: what it carries is switched off too, and so is its contact
        // blob, which is not the ball.
        if (holder) holder->setActive(false);
        MeshRenderer* look = ball->getComponent<MeshRenderer>();
        ASSERT_NE(look, nullptr);
        look->castShadows = false;
        showOnly(ball);
        Picture alone = draw(r, w, h);
        showOnly(nullptr);
        Picture sky = draw(r, w, h);
        showOnly(nullptr, true);
        look->castShadows = true;
        if (holder) holder->setActive(true);
        int match = 0;
        covered = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (near(alone.at(x, y), sky.at(x, y), 6)) continue;
                ++covered;
                match += near(full.at(x, y), alone.at(x, y), 24);
            }
        shown = covered ? float(match) / float(covered) : 0;
    }

    World world;
};

// The ball at the start, a minute in and at two and a half minutes of autopilot play, landscape
// and upright: big enough to see, and at least a third of it in view through whatever is before it.
TEST_P(LevelLook, TheBallStaysInViewThroughARun) {
    testing::GlContext gl{false, 1280, 1280};
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlRenderer r;
    std::string error;
    ASSERT_TRUE(r.init(false, &error)) << error;
    std::vector<double> times = {1.5, 60, 150};
    if (kSanitized) times = {1.5, 20};  // the same checks, on a shorter run
    for (double t : times) {
        playUntil(t);
        for (auto [w, h] : {std::pair{1280, 720}, std::pair{720, 1280}}) {
            const std::string name =
                std::string(GetParam()) + "-" + std::to_string(int(t)) + "s-" + std::to_string(w) + "x" + std::to_string(h);
            float shown = 0;
            int covered = 0;
            ballInView(r, w, h, name, shown, covered);
            EXPECT_GT(covered, w * h / 400) << name << ": the ball is a speck";
            EXPECT_GE(shown, 0.34f) << name << ": the ball is hidden (look/" << name << ".png)";
        }
    }
}

// The HUD's texts: the pixels a label changes (its letters and their rim) hold both a light
// and a dark tone far enough apart to read on any ground, at the start and a minute in.
TEST_P(LevelLook, HudTextsStandOutFromTheLevel) {
    testing::GlContext gl{false, 1280, 720};
    ASSERT_TRUE(gl.ok()) << gl.error();
    GlRenderer r;
    std::string error;
    ASSERT_TRUE(r.init(false, &error)) << error;
    for (double t : {1.5, kSanitized ? 10.0 : 60.0}) {
        playUntil(t);
        for (const char* path : {"Canvas/GameUI/MassText", "Canvas/GameUI/SpeedText", "Canvas/GameUI/CategoryText"}) {
            Label* label = world.find(path)->getComponent<Label>();
            ASSERT_NE(label, nullptr) << path;
            Picture with = draw(r, 1280, 720);
            label->setEnabled(false);
            Picture without = draw(r, 1280, 720);
            label->setEnabled(true);
            std::vector<float> tones;
            for (int y = 0; y < with.h; ++y)
                for (int x = 0; x < with.w; ++x)
                    if (!near(with.at(x, y), without.at(x, y), 10)) tones.push_back(luminance(with.at(x, y)));
            ASSERT_GT(tones.size(), 200u) << path << " draws nothing";
            std::sort(tones.begin(), tones.end());
            const float dark = tones[tones.size() / 10], light = tones[tones.size() * 9 / 10];
            EXPECT_GE((light + 0.05f) / (dark + 0.05f), 4.5f) << path << " at " << t << " s: tones " << dark << " to " << light;
        }
    }
}

// The same frame through OpenGL ES 3.0 and desktop OpenGL: all but a sliver of the pixels agree.
TEST_P(LevelLook, TheEsContextDrawsTheSamePicture) {
    playUntil(1.5);
    Picture pics[2];
    for (bool es : {false, true}) {
        testing::GlContext gl{es, 960, 540};
        ASSERT_TRUE(gl.ok()) << gl.error();
        GlRenderer r;
        std::string error;
        ASSERT_TRUE(r.init(es, &error)) << error;
        pics[es] = draw(r, 960, 540);
        save(pics[es], std::string(GetParam()) + (es ? "-gles" : "-gl"));
    }
    int differ = 0;
    for (int y = 0; y < 540; ++y)
        for (int x = 0; x < 960; ++x) differ += !near(pics[0].at(x, y), pics[1].at(x, y), 16);
    EXPECT_LT(differ, 960 * 540 / 100) << "pixels that differ between the two contexts";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLook, ::testing::Values("MainLevel", "Level02", "Level03"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace glom
