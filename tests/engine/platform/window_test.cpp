// The windowed loop: screenshots of a known scene checked pixel by pixel, the frame limiter,
// quitting. Runs on SDL's offscreen driver (Mesa EGL) unless SDL_VIDEODRIVER says otherwise
// (x11 under xvfb-run gives the same pixels).
#include <gtest/gtest.h>

#include <unistd.h>
#include <ctime>
#include <filesystem>

#include "engine/core/image_file.h"
#include "engine/platform/window.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "tests/engine/render/gl_fixture.h"

namespace glom {
namespace {

struct Png {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool load(const std::string& path) {
        const ImageFile image(path, 4);
        if (!image.ok()) return false;
        w = image.width();
        h = image.height();
        px.assign(image.pixels(), image.pixels() + std::size_t(w) * h * 4);
        return true;
    }
    // Pixel at (x, y) from the top-left; black outside the image (or when none was loaded, so a
    // failed shot fails its checks rather than the test program).
    Color at(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h || px.empty()) return Color{0, 0, 0, 0};
        const unsigned char* p = &px[(std::size_t(y) * w + x) * 4];
        return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
};

std::string colorText(Color c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

struct Screenshot : ::testing::Test {
    World world;
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("glom-screen-basic-" + std::to_string(getpid()) + ".png");
    Png png;
    static constexpr int W = 640, H = 360;

    void SetUp() override {
        testing::chooseVideoDriver();
        world.addSceneFolder(GLOM_TEST_DATA "/screens");
        std::string error;
        ASSERT_TRUE(world.loadScene("ScreenBasic", &error)) << error;
    }
    void TearDown() override { std::filesystem::remove(file); }
    void shoot(int frames = 3) {
        WindowOptions o;
        o.width = W;
        o.height = H;
        o.screenshotPath = file.string();
        o.frames = frames;
        ASSERT_EQ(runWindowed(world, o), 0);
        ASSERT_TRUE(png.load(file.string()));
        ASSERT_EQ(png.w, W);
        ASSERT_EQ(png.h, H);
    }
    // Where a world point lands in the image (from the top-left).
    glm::ivec2 project(Vec3 p) {
        Camera* cam = mainCamera(world);
        Vec4 clip = cam->projection(float(W) / H) * cam->view() * Vec4(p, 1);
        Vec3 ndc = Vec3(clip) / clip.w;
        return {int((ndc.x * 0.5f + 0.5f) * W), int((0.5f - ndc.y * 0.5f) * H)};
    }
    Vec3 pos(const char* name) { return world.find(name)->transform().position(); }
};

TEST_F(Screenshot, ObjectsAndWidgetsAreWhereTheSceneSays) {
    shoot();
    // The red cube's front face, the sphere's middle.
    glm::ivec2 cube = project(pos("RedCube") + Vec3(0, 0, -1));
    Color c = png.at(cube.x, cube.y);
    EXPECT_GT(c.r, 0.45f) << colorText(c);
    EXPECT_LT(c.g, 0.2f) << colorText(c);
    EXPECT_LT(c.b, 0.2f) << colorText(c);
    glm::ivec2 sphere = project(pos("BlueSphere"));
    c = png.at(sphere.x, sphere.y);
    EXPECT_GT(c.b, 2 * c.r) << colorText(c);
    EXPECT_GT(c.b, 0.3f) << colorText(c);
    // Sky above everything, bluer towards the top; ground green under the objects.
    Color top = png.at(W / 2, 2), horizonSky = png.at(W / 2, project(Vec3(0, 2.3f, 60)).y);
    EXPECT_GT(top.b, top.r + 0.3f) << colorText(top);
    EXPECT_GT(horizonSky.r, top.r) << "the gradient lightens towards the horizon " << colorText(horizonSky);
    glm::ivec2 ground = project(Vec3(0, 0, -4));
    c = png.at(ground.x, ground.y);
    EXPECT_GT(c.g, c.r) << colorText(c);
    EXPECT_GT(c.g, c.b) << colorText(c);

    // Interface on a 640x360 window: the canvas scale is 1/3. The bar spans x 13..147 from the
    // top-left at y 13..33, filled to half: green on its left half, the sky on its right half.
    c = png.at(40, 23);
    EXPECT_GT(c.g, 0.9f) << colorText(c);
    EXPECT_LT(c.r, 0.1f) << colorText(c);
    c = png.at(130, 23);
    EXPECT_LT(c.g - c.b, 0.2f) << "past the fill amount " << colorText(c);
    // The pause button: white image tinted orange, rounded corners, black label in the middle.
    c = png.at(640 - 14 - 10, 14 + 20);
    EXPECT_NEAR(c.r, 1.0f, 0.02f);
    EXPECT_NEAR(c.g, 0.5f, 0.03f);
    EXPECT_LT(c.b, 0.05f);
    Color corner = png.at(640 - 14, 14);
    EXPECT_FALSE(corner.r > 0.95f && corner.g < 0.55f && corner.b < 0.05f) << "the corner is rounded off " << colorText(corner);
    int dark = 0;
    for (int x = 560; x < 615; ++x)
        for (int y = 25; y < 45; ++y) dark += png.at(x, y).r < 0.3f;
    EXPECT_GT(dark, 30) << "the label's letters";
    // The joystick knob at rest in the middle of its base (centre 250, 250 from the bottom-left).
    c = png.at(83, 360 - 83);
    EXPECT_GT(c.r + c.g + c.b, 2.6f) << colorText(c);
}

TEST_F(Screenshot, TheKnobFollowsTheJoystickAndTheOutlineShows) {
    world.find("Canvas/Move")->getComponent<Joystick>()->setValues(1, 0);
    shoot();
    // The knob moved right by the range (100 reference pixels = 33 px); its old place shows the base.
    Color moved = png.at(83 + 33, 360 - 83);
    Color old = png.at(83, 360 - 83);
    EXPECT_GT(moved.r + moved.g + moved.b, 2.6f) << colorText(moved);
    EXPECT_LT(old.r + old.g + old.b, moved.r + moved.g + moved.b - 0.3f) << colorText(old);

    // The outlined sphere: just outside its silhouette, a few pixels wide, the rim is yellow.
    Camera* cam = mainCamera(world);
    Vec3 right = cam->object().transform().right();
    glm::ivec2 centre = project(pos("BlueSphere")), beyond = project(pos("BlueSphere") + right * 1.5f);
    auto yellowAlong = [&] {
        int n = 0;
        for (int x = centre.x; x <= beyond.x; ++x) {
            Color c = png.at(x, centre.y);
            n += c.r > 0.8f && c.g > 0.7f && c.b < 0.3f;
        }
        return n;
    };
    EXPECT_GE(yellowAlong(), 1);
    EXPECT_LE(yellowAlong(), 8) << "a rim of a few pixels, not a shell";

    // Back to the standard shader: no rim there any more.
    world.find("BlueSphere")->getComponent<MeshRenderer>()->setShader("standard");
    shoot(1);
    EXPECT_EQ(yellowAlong(), 0);
}

TEST_F(Screenshot, ShadowsDarkenTheGroundFromMediumQualityUp) {
    int before = qualityLevel(world);
    // Where the sun's ray over the middle of the cube's top (y = 2) meets the ground: inside the
    // cube's shadow, beside the cube towards the sphere, in view of the camera.
    Vec3 dir = glm::normalize(world.find("Sun")->transform().forward());
    Vec3 spot = pos("RedCube") + Vec3(0, 1, 0) + dir * (2.0f / -dir.y);
    spot.y = 0;
    setQualityLevel(world, 0);
    shoot(1);
    glm::ivec2 at = project(spot);
    Color lit = png.at(at.x, at.y);
    setQualityLevel(world, 1);
    shoot(1);
    Color shaded = png.at(at.x, at.y);
    setQualityLevel(world, before);
    EXPECT_LT(shaded.g, lit.g * 0.85f) << colorText(lit) << " vs " << colorText(shaded);
}

TEST(WindowLoop, TheLimiterSleepsToTheTargetAndAQuitEndsTheLoop) {
    testing::chooseVideoDriver();
    World world;
    int frames = 0;
    WindowOptions o;
    o.width = 64;
    o.height = 64;
    o.targetFps = 30;
    // Timed from the second frame on, on the main thread's own clock: opening the window and
    // compiling the shaders take what they take on a loaded machine, and the renderer's threads
    // are not the limiter's.
    auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    std::chrono::steady_clock::time_point wall0;
    double cpu0 = 0, unscaled0 = 0;
    o.perFrame = [&] {
        if (++frames == 2) {
            wall0 = std::chrono::steady_clock::now();
            cpu0 = threadCpu();
            unscaled0 = world.time().unscaledTime;
        }
        if (frames == 16) world.quit();
    };
    ASSERT_EQ(runWindowed(world, o), 0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    double cpu = threadCpu() - cpu0;
    EXPECT_EQ(frames, 16);
    // 14 frame periods of 1/30 s from the second frame to the last, give or take a scheduler tick.
    EXPECT_GT(wall, 0.42);
    EXPECT_LT(wall, 2.0);
    EXPECT_LT(cpu, wall * 0.6) << "the limiter must sleep, not spin";
    EXPECT_GT(world.time().unscaledTime - unscaled0, 0.38) << "frame time is the real time";
}

}  // namespace
}  // namespace glom
