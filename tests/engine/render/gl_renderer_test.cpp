// The drawing side on Mesa's software renderer: shaders for both GL flavours, batching, labels.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/schema_json.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/render.h"
#include "engine/render/shaders.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "tests/engine/render/gl_fixture.h"

namespace glom {
namespace {

TEST(Shaders, CompileAndLinkAsDesktopGlAndAsGles) {
    for (bool es : {false, true}) {
        testing::GlContext gl(es);
        ASSERT_TRUE(gl.ok()) << gl.error();
        std::string error;
        EXPECT_TRUE(GlRenderer::compileAll(es, &error)) << (es ? "GLES 3.0: " : "GL 3.3: ") << error;
    }
}

TEST(Shaders, TheEsFormPassesTheReferenceCompiler) {
    // Mesa's compilers forgive things that phones refuse; the reference front end does not.
    if (std::system("command -v glslangValidator >/dev/null 2>&1") != 0) GTEST_SKIP() << "glslangValidator is not installed";
    auto dir = std::filesystem::temp_directory_path() / ("glom-shaders-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const shaders::Program& p : shaders::all(true)) {
        for (auto [ext, src] : {std::pair{".vert", &p.vertex}, std::pair{".frag", &p.fragment}}) {
            auto file = dir / (std::string(p.name) + ext);
            std::ofstream(file) << *src;
            std::string cmd = "glslangValidator " + file.string() + " > " + (dir / "out.txt").string() + " 2>&1";
            int rc = std::system(cmd.c_str());
            std::ifstream out(dir / "out.txt");
            std::string log((std::istreambuf_iterator<char>(out)), {});
            EXPECT_EQ(rc, 0) << file << ":\n" << log;
        }
    }
    std::filesystem::remove_all(dir);
}

// A scene of many objects sharing a few meshes and materials, in front of a camera.
struct GlScene : ::testing::Test {
    testing::GlContext gl{false, 640, 360};
    World world;
    GlRenderer renderer;

    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << gl.error();
        std::string error;
        ASSERT_TRUE(renderer.init(false, &error)) << error;
        SceneObject& cam = world.create("Camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>().farClip = 2000;
        cam.transform().setPosition({0, 60, -120});
        cam.transform().lookAt({0, 0, 60});
        world.create("Sun").addComponent<Light>().object().transform().setEulerAngles({50, 30, 0});
        interfaceOf(world).setScreenSize({640, 360});
    }
};

// One renderer drawing two worlds of one process: each frame shows that world's objects only,
// drawn at that world's quality (its draw distance decides whether a far object shows).
TEST_F(GlScene, TwoWorldsDrawOnlyTheirOwnObjectsAtTheirOwnQuality) {
    World other;
    SceneObject& cam = other.create("Camera");
    cam.addComponent<Camera>();
    cam.transform().setPosition({0, 60, -120});
    cam.transform().lookAt({0, 0, 60});
    interfaceOf(other).setScreenSize({640, 360});
    for (int i = 0; i < 3; ++i)
        world.create("Near").addComponent<MeshRenderer>().object().transform().setPosition({float(i) * 3, 0, 0});
    const Vec3 far{0, 0, 400};  // beyond the low draw distance, within the high one
    world.create("Far").addComponent<MeshRenderer>().object().transform().setPosition(far);
    other.create("Far").addComponent<MeshRenderer>().object().transform().setPosition(far);

    renderer.render(world, 640, 360);
    EXPECT_EQ(renderer.stats().instances, 3);
    renderer.render(other, 640, 360);
    EXPECT_EQ(renderer.stats().instances, 0);

    setQualityLevel(other, 2);
    renderer.render(other, 640, 360);
    EXPECT_EQ(renderer.stats().instances, 1);
    renderer.render(world, 640, 360);
    EXPECT_EQ(renderer.stats().instances, 3) << "the first world still draws at its own quality";
}

TEST_F(GlScene, TenThousandObjectsOfTwentyLooksDrawInAFewCalls) {
    const char* meshes[] = {"cube", "sphere", "cylinder", "capsule", "cone"};
    std::vector<std::shared_ptr<Material>> mats;
    for (int i = 0; i < 4; ++i) {
        auto m = std::make_shared<Material>();
        m->color = Color{0.2f * i, 0.5f, 1 - 0.2f * i, 1};
        mats.push_back(m);
    }
    for (int i = 0; i < 10000; ++i) {
        SceneObject& o = world.create("Obj");
        o.transform().setPosition({float(i % 100) * 2 - 100, 0, float(i / 100) * 2});
        auto& r = o.addComponent<MeshRenderer>();
        r.setMesh(meshes[i % 5]);
        r.setMaterial(mats[(i / 5) % 4]);
    }
    for (int level : {0, 1, 2}) {
        setQualityLevel(world, level);
        renderer.render(world, 640, 360);
        const RenderStats& s = renderer.stats();
        EXPECT_LE(s.drawCalls, 200) << "quality " << level;
        // Colours travel with the instances, so the batches are the five meshes (and the coarse
        // twins of the round ones in the distance).
        EXPECT_GE(s.batches, 5) << "quality " << level;
        EXPECT_LE(s.batches, 9) << "quality " << level;
        if (level == 2) {
            EXPECT_GT(s.instances, 5000) << "the far draw distance shows most of the grid";
        }
    }
    setQualityLevel(world, 0);
}

// Each batch draws its own instances: every object shows at its own place in its own colour,
// at the quality with the shadow pass too (whose batches share the frame's instance upload),
// and still when batches drop out of a frame and come back.
TEST_F(GlScene, EveryBatchDrawsItsOwnObjectsWhereverItsInstancesLie) {
    struct Thing {
        const char* mesh;
        Color color;
        float x;
        SceneObject* object = nullptr;
    } things[] = {
        {"cube", {1, 0, 0, 1}, -9},      {"sphere", {0, 1, 0, 1}, -4.5f}, {"cylinder", {0, 0, 1, 1}, 0},
        {"capsule", {0, 1, 1, 1}, 4.5f}, {"cone", {1, 1, 0, 1}, 9},
    };
    SceneObject& cam = *world.findWithTag("MainCamera");
    cam.transform().setPosition({0, 1, -25});
    cam.transform().lookAt({0, 1, 0});
    for (Thing& t : things) {
        t.object = &world.create(t.mesh);
        t.object->transform().setPosition({t.x, 1, 0});
        t.object->transform().setLocalScale(Vec3(3));
        auto& r = t.object->addComponent<MeshRenderer>();
        r.setMesh(t.mesh);
        r.material().color = t.color;
    }
    const Mat4 viewProj = cam.getComponent<Camera>()->projection(640.0f / 360) * cam.getComponent<Camera>()->view();
    // Which of red, green and blue are lit at the middle of the object's box (a channel well over
    // the others).
    auto channelsAt = [&](const std::vector<std::uint8_t>& px, const Thing& t) {
        const Bounds b = t.object->getComponent<MeshRenderer>()->worldBounds();
        Vec4 clip = viewProj * Vec4((b.min + b.max) * 0.5f, 1);
        int x = int((clip.x / clip.w * 0.5f + 0.5f) * 640), y = int((0.5f - clip.y / clip.w * 0.5f) * 360);
        const std::uint8_t* p = &px[(std::size_t(y) * 640 + std::size_t(x)) * 4];
        const int low = std::min({p[0], p[1], p[2]});
        std::string lit;
        for (int c = 0; c < 3; ++c)
            if (p[c] > low + 60) lit += "rgb"[c];
        return lit;
    };
    auto expected = [](const Thing& t) {
        std::string lit;
        for (int c = 0; c < 3; ++c)
            if ((&t.color.r)[c] > 0.5f) lit += "rgb"[c];
        return lit;
    };
    for (int level : {0, 2}) {
        setQualityLevel(world, level);
        struct Frame {
            const char* what;
            std::vector<bool> shown;
        } frames[] = {{"all five", {true, true, true, true, true}},
                      {"the first and the fourth left out", {false, true, true, false, true}},
                      {"all five again", {true, true, true, true, true}}};
        for (const Frame& f : frames) {
            SCOPED_TRACE("quality " + std::to_string(level) + ", " + f.what);
            for (std::size_t i = 0; i < std::size(things); ++i) things[i].object->setActive(f.shown[i]);
            renderer.render(world, 640, 360);
            std::vector<std::uint8_t> px;
            int w = 0, h = 0;
            ASSERT_TRUE(renderer.readPixels(px, w, h));
            for (std::size_t i = 0; i < std::size(things); ++i) {
                if (f.shown[i])
                    EXPECT_EQ(channelsAt(px, things[i]), expected(things[i])) << things[i].mesh;
                else
                    EXPECT_NE(channelsAt(px, things[i]), expected(things[i])) << things[i].mesh << " left out";
            }
        }
    }
    setQualityLevel(world, 0);
}

// Handed over in pieces, even pieces smaller than one instance's mesh and pieces that split a
// draw of many instances between them, a frame is the same frame, to the last bit.
TEST_F(GlScene, AFrameHandedOverInPiecesIsTheSameFrame) {
    const char* meshes[] = {"cube", "sphere", "cylinder", "capsule", "cone"};
    for (int i = 0; i < 4000; ++i) {
        SceneObject& o = world.create("Obj");
        o.transform().setPosition({float(i % 80) * 2.5f - 100, float(i % 7) * 0.5f, float(i / 80) * 2.5f});
        o.transform().setEulerAngles({0, float(i % 13) * 25, 0});
        auto& r = o.addComponent<MeshRenderer>();
        r.setMesh(meshes[i % 5]);
        r.material().color = Color{0.2f * float(i % 5), 0.5f, 1 - 0.1f * float(i % 9), i % 11 == 0 ? 0.5f : 1.0f};
    }
    auto frame = [&](std::size_t pieces, std::vector<std::uint8_t>& px) {
        renderer.setFrameSplit(pieces);
        renderer.render(world, 640, 360);
        int w = 0, h = 0;
        EXPECT_TRUE(renderer.readPixels(px, w, h));
        return renderer.stats().drawCalls;
    };
    for (int level : {0, 2}) {  // 2: the shadow pass is drawn in pieces too
        SCOPED_TRACE("quality " + std::to_string(level));
        setQualityLevel(world, level);
        std::vector<std::uint8_t> whole, pieces, tiny;
        const int wholeCalls = frame(0, whole);
        const int pieceCalls = frame(GlRenderer::kCpuFrameSplit, pieces);
        const int tinyCalls = frame(7, tiny);
        EXPECT_GT(pieceCalls, wholeCalls);
        EXPECT_GT(tinyCalls, pieceCalls);
        EXPECT_TRUE(whole == pieces) << "pieces of " << GlRenderer::kCpuFrameSplit << " triangles";
        EXPECT_TRUE(whole == tiny) << "pieces of 7 triangles, smaller than any mesh";
    }
    renderer.setFrameSplit(0);
    setQualityLevel(world, 0);
}

TEST_F(GlScene, LabelTexturesAreRebuiltOnlyWhenWhatTheyShowChanges) {
    SceneObject& canvas = world.create("Canvas");
    canvas.addComponent<Canvas>();
    SceneObject& o = world.create("Mass", &canvas);
    o.addComponent<RectTransform>().sizeDelta = {600, 100};
    Label& label = o.addComponent<Label>();
    label.setText("Mass: 1");
    renderer.render(world, 640, 360);
    EXPECT_EQ(renderer.stats().labelTexturesBuilt, 1);

    struct Step {
        const char* what;
        std::function<void()> change;
        int rebuilt;
    } steps[] = {
        {"nothing", [] {}, 0},
        {"same text again", [&] { label.setText("Mass: 1"); }, 0},
        {"colour only (tinted when drawn)",
         [&] {
             label.setColor(Color{1, 0, 0, 1});
         },
         0},
        {"new text", [&] { label.setText("Mass: 2"); }, 1},
        {"new size", [&] { label.setFontSize(40); }, 1},
        {"canvas rescaled by a new window size",
         [&] {
             interfaceOf(world).setScreenSize({1280, 720});
         },
         1},
    };
    for (const Step& s : steps) {
        s.change();
        Vec2 size = interfaceOf(world).screenSize();
        renderer.render(world, int(size.x), int(size.y));
        EXPECT_EQ(renderer.stats().labelTexturesBuilt, s.rebuilt) << s.what;
    }
}

}  // namespace
}  // namespace glom

namespace glom {
namespace {

// A wall between the camera and the ball: solid, until the camera names the ball as what must
// stay in view; then the wall lets the ball show through a share of its pixels.
// The white text's bounding box in the last frame, in pixels.
struct Ink {
    int width = 0, height = 0;
};
Ink whiteInk(const GlRenderer& renderer) {
    std::vector<std::uint8_t> px;
    int w = 0, h = 0;
    if (!renderer.readPixels(px, w, h)) return {};
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &px[std::size_t(y * w + x) * 4];
            if (p[0] > 235 && p[1] > 235 && p[2] > 235) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    return x1 < 0 ? Ink{} : Ink{x1 - x0 + 1, y1 - y0 + 1};
}

// A message a script writes later (a category unlocking) is laid out when the label is first
// drawn, so the frame that shows it builds nothing, and it looks as if it had been laid out then.
TEST_F(GlScene, ExpectedTextsAreLaidOutAheadAndLookAsIfLaidOutThen) {
    const std::string message = "Increased Absorbable Mass", line = "Category: 2 /5";
    SceneObject& canvas = world.create("Canvas");
    canvas.addComponent<Canvas>().referenceResolution = {640, 360};
    SceneObject& o = world.create("Message", &canvas);
    o.addComponent<RectTransform>().sizeDelta = {260, 140};  // the message wraps and shrinks to fit
    Label& label = o.addComponent<Label>();
    label.setFontSize(48);
    LiveContext ctx(world);
    label.type()->field("outline")->set(&label, true, ctx);
    ASSERT_TRUE(label.outline());
    label.expectText(message);
    label.expectText(line);
    label.expectText(message);  // once is enough
    ASSERT_EQ(label.expectedTexts().size(), 2u);
    renderer.render(world, 640, 360);
    EXPECT_EQ(renderer.stats().labelTexturesBuilt, 2) << "both texts laid out ahead";

    struct Step {
        const char* text;
        int built;
    } steps[] = {{"Increased Absorbable Mass", 0},
                 {"", 0},
                 {"Increased Absorbable Mass", 0},
                 {"Category: 2 /5", 0},
                 {"Mass: 3", 1},
                 {"Category: 2 /5", 0}};
    for (const Step& s : steps) {
        label.setText(s.text);
        renderer.render(world, 640, 360);
        EXPECT_EQ(renderer.stats().labelTexturesBuilt, s.built) << "showing \"" << s.text << "\"";
    }

    // The same frames from a renderer that lays each text out when it is shown.
    for (const std::string& text : {message, line}) {
        label.setText(text);
        renderer.render(world, 640, 360);
        std::vector<std::uint8_t> ahead, direct;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer.readPixels(ahead, w, h));
        GlRenderer fresh;
        std::string error;
        ASSERT_TRUE(fresh.init(false, &error)) << error;
        fresh.render(world, 640, 360);
        ASSERT_TRUE(fresh.readPixels(direct, w, h));
        EXPECT_TRUE(ahead == direct) << "\"" << text << "\" differs from its layout in the frame that shows it";
        EXPECT_GT(whiteInk(fresh).width, 100) << "the text is drawn";
    }

    // A new box lays the texts out again, for it (with the second renderers gone: they leave the
    // font library to this one).
    interfaceOf(world).setScreenSize({1280, 720});
    renderer.render(world, 1280, 720);
    EXPECT_EQ(renderer.stats().labelTexturesBuilt, 2) << "the text shown and the other one";
    label.setText(message);
    renderer.render(world, 1280, 720);
    EXPECT_EQ(renderer.stats().labelTexturesBuilt, 0);
}

TEST_F(GlScene, AWordWiderThanItsBoxShrinksInsteadOfBreaking) {
    SceneObject& canvas = world.create("Canvas");
    canvas.addComponent<Canvas>().referenceResolution = {640, 360};  // one pixel per unit
    SceneObject& o = world.create("Button", &canvas);
    auto& rect = o.addComponent<RectTransform>();
    Label& label = o.addComponent<Label>();
    label.setFontSize(40);

    label.setText("SETTINGS");
    rect.sizeDelta = {600, 100};
    renderer.render(world, 640, 360);
    const Ink wide = whiteInk(renderer);
    ASSERT_GT(wide.width, 120) << "the word must be wider than the narrow box below";

    struct Case {
        const char* text;
        float boxWidth;
        bool oneLine;
    } cases[] = {
        {"SETTINGS", 120, true},  // one word: smaller, never cut
        {"SET UP", 120, false},   // words that fit on their own still wrap between them
        {"SETTINGS", 600, true},
    };
    for (const Case& c : cases) {
        label.setText(c.text);
        rect.sizeDelta = {c.boxWidth, 100};
        renderer.render(world, 640, 360);
        const Ink ink = whiteInk(renderer);
        EXPECT_LE(ink.width, int(c.boxWidth)) << c.text << " in " << c.boxWidth;
        EXPECT_EQ(ink.height < wide.height * 3 / 2, c.oneLine) << c.text << " in " << c.boxWidth << ": " << ink.height;
    }
}

TEST_F(GlScene, AWallBeforeTheSeeThroughObjectLetsItShowThrough) {
    SceneObject& cam = *world.find("Camera");
    cam.transform().setPosition({0, 0, -10});
    cam.transform().lookAt({0, 0, 0});
    auto solid = [](Color c) {
        auto m = std::make_shared<Material>();
        m->color = c;
        return m;
    };
    SceneObject& ball = world.create("Ball");
    ball.transform().setLocalScale(Vec3(2));
    auto& br = ball.addComponent<MeshRenderer>();
    br.setMesh("sphere");
    br.setMaterial(solid(Color{1, 0, 0, 1}));
    SceneObject& wall = world.create("Wall");
    wall.transform().setPosition({0, 0, -5});
    wall.transform().setLocalScale({6, 6, 0.2f});
    auto& wr = wall.addComponent<MeshRenderer>();
    wr.setMesh("cube");
    wr.setMaterial(solid(Color{0, 0, 1, 1}));
    // Behind the ball, on the far side: never faded.
    SceneObject& back = world.create("Back");
    back.transform().setPosition({0, 0, 4});
    back.transform().setLocalScale({20, 20, 0.2f});
    auto& bk = back.addComponent<MeshRenderer>();
    bk.setMesh("cube");
    bk.setMaterial(solid(Color{0, 1, 0, 1}));

    auto centre = [&](int& red, int& blue, int& green) {
        renderer.render(world, 640, 360);
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(renderer.readPixels(px, w, h));
        red = blue = green = 0;
        for (int y = h / 2 - 8; y < h / 2 + 8; ++y)
            for (int x = w / 2 - 8; x < w / 2 + 8; ++x) {
                const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
                red += p[0] > 2 * std::max(p[1], p[2]);
                blue += p[2] > 2 * std::max(p[0], p[1]);
                green += p[1] > 2 * std::max(p[0], p[2]);
            }
    };
    int red, blue, green;
    centre(red, blue, green);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(blue, 256);
    cam.getComponent<Camera>()->seeThrough = Ref<SceneObject>(&ball);
    centre(red, blue, green);
    EXPECT_GT(red, 256 * 0.45) << "the ball shows through about 60 % of the wall's pixels";
    EXPECT_GT(blue, 256 * 0.3);
    EXPECT_EQ(green, 0) << "what lies behind the ball stays hidden by it";
}

// Drawn straight into the window, a frame is the one the renderer's own target makes: the scene
// resolved with its smoothed edges and shadows, the see-through object, and the interface
// blended over it; and a renderer that goes back to its own target draws there again. At each
// quality level, for both GL flavours (OpenGL ES resolves only between equal formats).
TEST(WindowFrame, AFrameDrawnIntoTheWindowIsTheFrameOfTheRenderersOwnTarget) {
    for (bool es : {false, true}) {
        SCOPED_TRACE(es ? "GLES 3.0" : "GL 3.3");
        testing::GlContext gl(es, 640, 360);
        ASSERT_TRUE(gl.ok()) << gl.error();
        GlRenderer renderer;
        std::string error;
        ASSERT_TRUE(renderer.init(es, &error)) << error;
        World world;
        SceneObject& cam = world.create("Camera");
        cam.setTag("MainCamera");
        cam.addComponent<Camera>();
        cam.transform().setPosition({0, 8, -14});
        cam.transform().lookAt({0, 0, 0});
        world.create("Sun").addComponent<Light>().object().transform().setEulerAngles({50, 30, 0});
        auto look = [](Color c) {
            auto m = std::make_shared<Material>();
            m->color = c;
            return m;
        };
        SceneObject& ground = world.create("Ground");
        ground.transform().setLocalScale({40, 0.2f, 40});
        ground.addComponent<MeshRenderer>().setMaterial(look(Color{0.4f, 0.7f, 0.3f, 1}));
        const char* meshes[] = {"sphere", "cube", "cylinder", "cone"};
        for (int i = 0; i < 8; ++i) {
            SceneObject& o = world.create("Thing");
            o.transform().setPosition({float(i % 4) * 3 - 4.5f, 1, float(i / 4) * 3});
            o.transform().setEulerAngles({0, 20.0f * float(i), 0});
            auto& r = o.addComponent<MeshRenderer>();
            r.setMesh(meshes[i % 4]);
            r.setMaterial(look(Color{0.2f * float(i % 5), 0.3f, 1 - 0.1f * float(i), i == 5 ? 0.5f : 1.0f}));
        }
        SceneObject& canvas = world.create("Canvas");
        canvas.addComponent<Canvas>().referenceResolution = {640, 360};
        SceneObject& panel = world.create("Panel", &canvas);
        panel.addComponent<RectTransform>().sizeDelta = {300, 120};
        panel.addComponent<Image>().setColor(Color{0, 0, 0, 0.45f});
        SceneObject& text = world.create("Text", &canvas);
        text.addComponent<RectTransform>().sizeDelta = {300, 120};
        text.addComponent<Label>().setText("Mass: 0.52");
        interfaceOf(world).setScreenSize({640, 360});

        auto frame = [&](bool intoWindow, std::vector<std::uint8_t>& px) {
            renderer.setDrawIntoWindow(intoWindow);
            renderer.render(world, 640, 360);
            int w = 0, h = 0;
            ASSERT_TRUE(renderer.readPixels(px, w, h));
            ASSERT_EQ(w, 640);
            ASSERT_EQ(h, 360);
            EXPECT_EQ(renderer.stats().intoWindow, intoWindow);
        };
        for (int level : {0, 1, 2}) {
            SCOPED_TRACE("quality " + std::to_string(level));
            setQualityLevel(world, level);
            std::vector<std::uint8_t> own, window, again;
            frame(false, own);
            frame(true, window);
            frame(false, again);
            EXPECT_EQ(own, again);
            int far = 0, near = 0;
            for (std::size_t i = 0; i < own.size(); i += 4)
                for (std::size_t c = 0; c < 3; ++c) {
                    int d = std::abs(int(own[i + c]) - int(window[i + c]));
                    far += d > 1;
                    near += d == 1;
                }
            // Blending into a buffer without alpha may round a translucent edge the other way.
            EXPECT_EQ(far, 0);
            EXPECT_LT(near, 640 * 360 / 1000);
        }
    }
}

}  // namespace
}  // namespace glom
