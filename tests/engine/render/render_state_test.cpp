// Rendering state that works without a window: meshes, materials, visibility.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "engine/core/schema_json.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"

namespace glom {
namespace {

TEST(PrimitiveMeshes, UnitSizesAndOutwardFacingTriangles) {
    struct Case {
        const char* name;
        Vec3 min, max;
    } cases[] = {
        {"cube", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, {"sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},   {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
        {"cone", {-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}},        {"plane", {-5, 0, -5}, {5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = primitiveMesh(c.name);
        ASSERT_TRUE(m);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m->bounds.min[i], c.min[i], 1e-3f);
            EXPECT_NEAR(m->bounds.max[i], c.max[i], 1e-3f);
        }
        ASSERT_EQ(m->indices.size() % 3, 0u);
        // In the engine's left-handed frame a face seen from outside winds so that the
        // right-handed cross product of its edges points inwards (against the normal). A mesh
        // with faces the wrong way round would be culled away on screen.
        int wrong = 0, checked = 0;
        for (std::size_t t = 0; t < m->indices.size(); t += 3) {
            Vec3 a = m->positions[m->indices[t]], b = m->positions[m->indices[t + 1]], cc = m->positions[m->indices[t + 2]];
            Vec3 cross = glm::cross(b - a, cc - a);
            if (glm::length(cross) < 1e-7f) continue;
            Vec3 n = m->normals[m->indices[t]] + m->normals[m->indices[t + 1]] + m->normals[m->indices[t + 2]];
            ++checked;
            if (glm::dot(cross, n) > 0) ++wrong;
        }
        EXPECT_GT(checked, 0);
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(primitiveMesh("teapot"), nullptr);
}

TEST(HeightMeshes, FollowTheHeightsAndTiltTheNormals) {
    // A 2x1 grid rising along x: heights 0, 1, 2 on both rows.
    auto m = meshFromHeights(2, 1, Vec2(4, 2), {0, 1, 2, 0, 1, 2});
    ASSERT_EQ(m->positions.size(), 6u);
    EXPECT_EQ(m->indices.size(), 12u);
    EXPECT_EQ(m->positions[2], Vec3(4, 2, 0));
    EXPECT_EQ(m->positions[3], Vec3(0, 0, 2));
    EXPECT_NEAR(m->bounds.max.y, 2, 1e-6f);
    // The slope rises by 1 per 2 units along +x: normals lean towards -x.
    EXPECT_LT(m->normals[1].x, -0.4f);
    EXPECT_GT(m->normals[1].y, 0.8f);
    // Wrong sample counts give an empty mesh rather than reading past the end.
    EXPECT_TRUE(meshFromHeights(2, 1, Vec2(4, 2), {0, 1})->indices.empty());
}

TEST(Materials, WhatIsWrittenReadsBackAsTheSameMaterial) {
    struct NoObjects : ValueContext {
        SceneObject* findObject(std::string_view) override { return nullptr; }
        void defer(std::function<void()> resolve) override { resolve(); }
        World* world() override { return nullptr; }
    } context;
    const Json written = Json::parse(R"({"color": [0.2, 0.4, 0.6, 1], "shader": "outline", "texture": "textures/ball.png",)"
                                     R"( "outlineColor": [0, 1, 0, 0.5], "outlineWidth": 0.125})");
    auto m = Material::fromJson(written, context);
    auto back = Material::fromJson(m->toJson(), context);
    EXPECT_EQ(back->toJson(), m->toJson());
    EXPECT_EQ(back->shader(), "outline");
    EXPECT_EQ(back->texture, "textures/ball.png");
    EXPECT_EQ(back->outlineColor, (Color{0, 1, 0, 0.5f}));
    EXPECT_FLOAT_EQ(back->outlineWidth, 0.125f);
}

TEST(Materials, ARenderersOwnCopyLeavesTheSharedMaterialAlone) {
    World world;
    auto shared = std::make_shared<Material>();
    shared->color = Color{0, 0, 1, 1};
    MeshRenderer& a = world.create("A").addComponent<MeshRenderer>();
    MeshRenderer& b = world.create("B").addComponent<MeshRenderer>();
    a.setMaterial(shared);
    b.setMaterial(shared);
    EXPECT_TRUE(a.setShader("outline"));
    EXPECT_EQ(a.material().shader(), "outline");
    EXPECT_EQ(a.material().color, (Color{0, 0, 1, 1})) << "the copy keeps the colour";
    EXPECT_EQ(b.sharedMaterial()->shader(), "standard");
    EXPECT_EQ(shared->shader(), "standard");
    EXPECT_TRUE(a.setShader("standard"));  // and back
    EXPECT_FALSE(a.setShader("glow"));
    EXPECT_EQ(a.material().shader(), "standard") << "an unknown shader changes nothing";
    // A new material replaces the copy.
    auto gold = std::make_shared<Material>();
    gold->color = Color{1, 0.8f, 0, 1};
    a.setMaterial(gold);
    EXPECT_EQ(a.sharedMaterial(), gold);
}

TEST(Materials, RenderersThatOnlyChangeTheShaderStayOnOneSharedVariant) {
    World world;
    auto base = std::make_shared<Material>();
    base->color = Color{0.2f, 0.5f, 0.2f, 1};
    base->texture = "textures/grass.png";
    base->outlineWidth = 0.14f;
    std::vector<MeshRenderer*> r;
    for (int i = 0; i < 3; ++i) {
        r.push_back(&world.create("R" + std::to_string(i)).addComponent<MeshRenderer>());
        r.back()->setMaterial(base);
    }
    for (MeshRenderer* x : r) ASSERT_TRUE(x->setShader("outline"));
    const std::shared_ptr<Material> variant = r[0]->sharedMaterial();
    ASSERT_NE(variant, base);
    EXPECT_EQ(r[1]->sharedMaterial(), variant);
    EXPECT_EQ(r[2]->sharedMaterial(), variant);
    EXPECT_EQ(variant->shader(), "outline");
    EXPECT_EQ(variant->color, base->color);
    EXPECT_EQ(variant->texture, base->texture);
    EXPECT_EQ(variant->outlineWidth, base->outlineWidth);
    EXPECT_EQ(variant->outlineColor, base->outlineColor);
    EXPECT_EQ(base->shader(), "standard") << "the base is left as the scene made it";
    EXPECT_TRUE(r[0]->setShader("outline")) << "asking again changes nothing";
    EXPECT_EQ(r[0]->sharedMaterial(), variant);

    // Back to the base's own shader gives the base itself back.
    EXPECT_TRUE(r[1]->setShader("standard"));
    EXPECT_EQ(r[1]->sharedMaterial(), base);
    // An unknown shader leaves the renderer where it was.
    EXPECT_FALSE(r[2]->setShader("glow"));
    EXPECT_EQ(r[2]->sharedMaterial(), variant);

    // A renderer's own change copies for that renderer only.
    r[0]->material().color = Color{1, 0, 0, 1};
    EXPECT_EQ(r[0]->material().shader(), "outline");
    EXPECT_EQ(variant->color, base->color);
    EXPECT_EQ(r[2]->sharedMaterial(), variant);

    // A base changed after its variant was made: renderers asking now get its new look, the
    // ones already on the old variant keep what they drew.
    base->color = Color{0, 0, 1, 1};
    EXPECT_TRUE(r[1]->setShader("outline"));
    EXPECT_NE(r[1]->sharedMaterial(), variant);
    EXPECT_EQ(r[1]->sharedMaterial()->color, (Color{0, 0, 1, 1}));
    EXPECT_EQ(r[1]->sharedMaterial()->shader(), "outline");
    EXPECT_EQ(r[2]->sharedMaterial()->color, (Color{0.2f, 0.5f, 0.2f, 1}));
    // The old variant still finds its way back to the base.
    EXPECT_TRUE(r[2]->setShader("standard"));
    EXPECT_EQ(r[2]->sharedMaterial(), base);
}

// Re-shading thousands at once (a category unlocking) leaves each renderer where setShader alone
// would: two bases interleaved, a renderer with its own material, one already on the variant,
// gaps, and a shader that does not exist.
TEST(Materials, ManyRenderersReShadedAtOnceEndAsEachAlone) {
    World world;
    auto a = std::make_shared<Material>(), b = std::make_shared<Material>();
    a->color = Color{1, 0, 0, 1};
    b->color = Color{0, 0, 1, 1};
    enum Start { OnA, OnB, Own, OnVariantOfA, Gap };
    const Start starts[] = {OnA, OnA, OnB, OnA, Own, OnB, OnB, Gap, OnVariantOfA, OnA, Own, OnB};
    auto make = [&](std::vector<MeshRenderer*>& out) {
        for (Start st : starts) {
            if (st == Gap) {
                out.push_back(nullptr);
                continue;
            }
            MeshRenderer& r = world.create("R").addComponent<MeshRenderer>();
            r.setMaterial(st == OnB ? b : a);
            if (st == Own) r.material().color = Color{0, 1, 0, 1};
            if (st == OnVariantOfA) r.setShader("outline");
            out.push_back(&r);
        }
    };
    for (const char* shader : {"outline", "standard", "glow"}) {
        std::vector<MeshRenderer*> together, alone;
        make(together);
        make(alone);
        MeshRenderer::setShaders(together, shader);
        for (MeshRenderer* r : alone)
            if (r) r->setShader(shader);
        for (std::size_t i = 0; i < together.size(); ++i) {
            if (!together[i]) continue;
            const Material& t = *together[i]->sharedMaterial();
            const Material& l = *alone[i]->sharedMaterial();
            EXPECT_EQ(t.shader(), l.shader()) << shader << ", renderer " << i;
            EXPECT_EQ(t.color, l.color) << shader << ", renderer " << i;
            if (starts[i] == Own)
                EXPECT_NE(&t, &l) << shader << ", renderer " << i << " keeps its own material";
            else
                EXPECT_EQ(&t, &l) << shader << ", renderer " << i << " shares what setShader gives";
        }
    }
}

// Scenes name materials in a section or inline; mistakes name the field.
struct SceneMaterials : ::testing::Test {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("glom-render-materials-" + std::to_string(getpid()));
    World world;
    void SetUp() override {
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const char* name, const std::string& text) { std::ofstream(dir / (std::string(name) + ".json")) << text; }
};

TEST_F(SceneMaterials, NamedAndInlineMaterials) {
    write("M", R"({"materials": {"Shiny": {"color": [1, 0, 0], "shader": "outline"}},
        "objects": [
          {"name": "A", "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "Shiny"}]},
          {"name": "B", "components": [{"type": "MeshRenderer", "mesh": "cone", "material": {"color": "#00ff00"}}]}]})");
    std::string error;
    ASSERT_TRUE(world.loadScene("M", &error)) << error;
    auto* a = world.find("A")->getComponent<MeshRenderer>();
    auto* b = world.find("B")->getComponent<MeshRenderer>();
    ASSERT_TRUE(a->sharedMaterial());
    EXPECT_EQ(a->sharedMaterial()->shader(), "outline");
    EXPECT_EQ(a->sharedMaterial()->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(b->sharedMaterial()->color.g, 1.0f);
    EXPECT_EQ(b->mesh(), primitiveMesh("cone").get());
}

TEST_F(SceneMaterials, MistakesNameTheFieldAndKeepTheScene) {
    struct Case {
        const char* text;
        const char* mentions;
    } cases[] = {
        {R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "material": "NoSuchMaterial"}]}]})",
         "NoSuchMaterial"},
        {R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "material": {"shader": "glow"}}]}]})", "glow"},
        {R"({"materials": {"X": {"colour": [1, 0, 0]}}, "objects": []})", "colour"},
    };
    write("Good", R"({"objects": [{"name": "Kept"}]})");
    ASSERT_TRUE(world.loadScene("Good"));
    for (const Case& c : cases) {
        write("Bad", c.text);
        std::string error;
        EXPECT_FALSE(world.loadScene("Bad", &error));
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_NE(error.find("Bad"), std::string::npos) << "names the file: " << error;
        EXPECT_TRUE(world.find("Kept")) << "the running scene stays";
    }
}

// A camera at the origin looking along +Z with a 60 degree view, on a 16:9 screen.
struct VisibilityFixture : ::testing::Test {
    World world;
    Camera* cam = nullptr;
    void SetUp() override {
        SceneObject& c = world.create("Camera");
        c.setTag("MainCamera");
        cam = &c.addComponent<Camera>();
        cam->farClip = 100;
    }
    MeshRenderer& cubeAt(Vec3 p) {
        SceneObject& o = world.create("Cube");
        o.transform().setPosition(p);
        return o.addComponent<MeshRenderer>();
    }
};

TEST_F(VisibilityFixture, InsideAnyCamerasFrustum) {
    struct Case {
        Vec3 at;
        bool visible;
    } cases[] = {
        {{0, 0, 10}, true},      {{0, 0, -10}, false},  // behind
        {{0, 0, 0.1f}, true},                           // straddles the near plane
        {{0, 0, 100.4f}, true},                         // straddles the far plane
        {{0, 0, 102}, false},                           // beyond it
        {{10.5f, 0, 10}, true},                         // near the side edge (half-width at z=10 is 10.26 on 16:9)
        {{11.5f, 0, 10}, false}, {{0, 6, 10}, true},    // half-height at z=10 is 5.77
        {{0, 7, 10}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(cubeAt(c.at).isVisible(), c.visible) << c.at.x << "," << c.at.y << "," << c.at.z;
}

TEST_F(VisibilityFixture, FollowsTheCameraTheObjectAndTheirFlags) {
    MeshRenderer& r = cubeAt({0, 0, -10});
    EXPECT_FALSE(r.isVisible());
    cam->transform().setEulerAngles({0, 180, 0});  // turn round
    EXPECT_TRUE(r.isVisible());
    r.setEnabled(false);
    EXPECT_FALSE(r.isVisible());
    r.setEnabled(true);
    r.object().setActive(false);
    EXPECT_FALSE(r.isVisible());
    r.object().setActive(true);
    // A second camera sees what the first does not.
    SceneObject& second = world.create("Second");
    second.addComponent<Camera>();
    second.transform().setPosition({0, 0, -20});
    cam->setEnabled(false);
    EXPECT_TRUE(r.isVisible());
    second.getComponent<Camera>()->setEnabled(false);
    EXPECT_FALSE(r.isVisible()) << "no enabled camera: nothing is visible";
}

TEST_F(VisibilityFixture, ScaledAndRotatedObjectsUseTheirWorldBounds) {
    MeshRenderer& wall = cubeAt({0, 0, -5});
    wall.object().transform().setLocalScale({1, 1, 12});  // reaches from z=-11 to z=1
    EXPECT_TRUE(wall.isVisible());
    wall.object().transform().setEulerAngles({0, 90, 0});  // now lies along x
    EXPECT_FALSE(wall.isVisible());
}

TEST_F(VisibilityFixture, TheScreenShapeChangesWhatIsInView) {
    MeshRenderer& side = cubeAt({10.5f, 0, 10});
    EXPECT_TRUE(side.isVisible());
    interfaceOf(world).setScreenSize({1080, 1920});  // a phone held upright
    EXPECT_FALSE(side.isVisible());
}

TEST(MainCamera, PrefersTheTaggedCamera) {
    World world;
    SceneObject& a = world.create("A");
    Camera& ca = a.addComponent<Camera>();
    ca.depth = 5;
    SceneObject& b = world.create("B");
    Camera& cb = b.addComponent<Camera>();
    EXPECT_EQ(mainCamera(world), &ca);
    b.setTag("MainCamera");
    EXPECT_EQ(mainCamera(world), &cb);
    cb.setEnabled(false);
    EXPECT_EQ(mainCamera(world), &ca);
}

TEST(Quality, LevelsAndOutOfRangeValues) {
    World world;
    setQualityLevel(world, 2);
    EXPECT_TRUE(currentQualitySettings(world).shadows);
    setQualityLevel(world, 0);
    EXPECT_FALSE(currentQualitySettings(world).shadows);
    // Low is what a new player sees first: full resolution, smoothed edges.
    EXPECT_EQ(currentQualitySettings(world).renderScale, 1.0f);
    EXPECT_GT(currentQualitySettings(world).msaaSamples, 0);
    EXPECT_TRUE(qualitySettings(1).shadows);
    EXPECT_LT(qualitySettings(0).drawDistance, qualitySettings(1).drawDistance);
    EXPECT_LT(qualitySettings(1).drawDistance, qualitySettings(2).drawDistance);
    setQualityLevel(world, 7);  // handed on unchanged, applied as the nearest level
    EXPECT_EQ(qualityLevel(world), 7);
    EXPECT_TRUE(currentQualitySettings(world).shadows);
    setQualityLevel(world, -3);
    EXPECT_FALSE(currentQualitySettings(world).shadows);
}

// Two worlds in one process: each sees only its own cameras, lights, renderers and quality.
TEST(TwoWorlds, RenderStateIsKeptPerWorld) {
    World a, b;
    Camera& camA = a.create("Cam").addComponent<Camera>();
    Camera& camB = b.create("Cam").addComponent<Camera>();
    camB.depth = -10;  // would lose to camA if the worlds were mixed
    Light& lightB = b.create("Sun").addComponent<Light>();
    MeshRenderer& cubeA = a.create("Cube").addComponent<MeshRenderer>();
    for (int i = 0; i < 3; ++i) b.create("Cube").addComponent<MeshRenderer>();

    EXPECT_EQ(mainCamera(a), &camA);
    EXPECT_EQ(mainCamera(b), &camB);
    EXPECT_EQ(sceneLight(a), nullptr);
    EXPECT_EQ(sceneLight(b), &lightB);
    EXPECT_EQ(meshRenderers(a), std::vector<MeshRenderer*>{&cubeA});
    EXPECT_EQ(meshRenderers(b).size(), 3u);

    setQualityLevel(a, 2);
    EXPECT_EQ(qualityLevel(b), 0);
    EXPECT_TRUE(currentQualitySettings(a).shadows);
    EXPECT_FALSE(currentQualitySettings(b).shadows);
}

// The lists hold what is active and enabled now, in the order it was made.
TEST(TwoWorlds, ListsFollowEnablingAndDestruction) {
    World w;
    Camera& first = w.create("First").addComponent<Camera>();
    Camera& second = w.create("Second").addComponent<Camera>();
    MeshRenderer& r = w.create("Cube").addComponent<MeshRenderer>();
    EXPECT_EQ(cameras(w), (std::vector<Camera*>{&first, &second}));

    first.setEnabled(false);
    r.object().setActive(false);
    EXPECT_EQ(cameras(w), std::vector<Camera*>{&second});
    EXPECT_TRUE(meshRenderers(w).empty());

    first.setEnabled(true);  // back in its place, not at the end: equal depths still pick it
    r.object().setActive(true);
    EXPECT_EQ(cameras(w), (std::vector<Camera*>{&first, &second}));
    EXPECT_EQ(mainCamera(w), &first);
    EXPECT_EQ(meshRenderers(w), std::vector<MeshRenderer*>{&r});

    w.destroyImmediate(second.object());
    w.destroyImmediate(r.object());
    EXPECT_EQ(cameras(w), std::vector<Camera*>{&first});
    EXPECT_TRUE(meshRenderers(w).empty());
}

}  // namespace
}  // namespace glom

namespace glom {
namespace {

// Renderers and cameras not attached to a live object (a template being built, one made by
// code and not added yet) must not trip the passes that look at every renderer.
TEST(Registries, DetachedComponentsAreSkipped) {
    World world;
    MeshRenderer loose;
    Camera looseCam;
    SceneObject& cam = world.create("Cam");
    Camera& real = cam.addComponent<Camera>();
    EXPECT_EQ(mainCamera(world), &real);
    MeshRenderer& r = world.create("R").addComponent<MeshRenderer>();
    r.object().transform().setPosition({0, 0, 5});
    EXPECT_TRUE(r.isVisible());
    EXPECT_FALSE(loose.isVisible());
    // A second world's camera does not see into this one.
    World other;
    SceneObject& oc = other.create("Cam");
    oc.addComponent<Camera>();
    oc.transform().setPosition({0, 0, -100});  // would see R if it were asked
    cam.getComponent<Camera>()->setEnabled(false);
    EXPECT_FALSE(r.isVisible());
}

}  // namespace
}  // namespace glom
