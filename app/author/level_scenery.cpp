// Scenery: what makes a level read as a place rather than a test floor. Paths and patches of a
// different ground colour on the level's floor, a few landmarks around the border, and a ring of
// hills (or mesas) beyond it, so there is a horizon in view. None of it has a collider: the ball
// rolls over the ground drawings, and nothing out of reach can block or be absorbed.
#include <cmath>
#include <string>
#include <vector>

#include "app/author/level.h"

namespace glom::author {

namespace {

struct SceneryLook {
    Color path, patchA, patchB, hillA, hillB, landmark;
    bool mesas;  // flat-topped desert hills instead of round green ones
};

SceneryLook lookOf(const Preset& p) {
    if (p.name == "Level02")
        return {{0.62f, 0.5f, 0.36f, 1},
                {0.86f, 0.78f, 0.58f, 1},
                {0.72f, 0.6f, 0.42f, 1},
                {0.78f, 0.45f, 0.3f, 1},
                {0.66f, 0.36f, 0.25f, 1},
                {0.93f, 0.86f, 0.7f, 1},
                true};
    return {{0.8f, 0.72f, 0.55f, 1},
            {0.36f, 0.6f, 0.3f, 1},
            {0.5f, 0.74f, 0.38f, 1},
            {0.3f, 0.55f, 0.3f, 1},
            {0.38f, 0.62f, 0.36f, 1},
            {0.92f, 0.92f, 0.88f, 1},
            false};
}

Json flat(const std::string& name, const char* mesh, Vec3 at, Vec3 scale, float yaw, Color c) {
    Json o = object(name);
    o["position"] = vec(at);
    o["rotation"] = vec(Vec3(0, yaw, 0));
    o["scale"] = vec(scale);
    o["components"].push_back(meshRenderer(mesh, c));
    return o;
}

// A ground drawing stays on the flat floor: off the plateaus and their ramps.
bool onFloor(LevelContext& ctx, float x, float z, float r) {
    const float edge = ctx.preset.half - 1;
    if (std::abs(x) + r > edge || std::abs(z) + r > edge) return false;
    for (float dx : {-r, 0.f, r})
        for (float dz : {-r, 0.f, r})
            if (ctx.groundHeight(x + dx, z + dz) != 0 || ctx.onRamp(x + dx, z + dz, 0)) return false;
    return true;
}

void addPaths(LevelContext& ctx, const SceneryLook& look, Json& group) {
    const Preset& p = ctx.preset;
    // Two crossing avenues through the start, and a ring road: the player sees where to go.
    const float w = 1.8f, y = 0.012f;
    int n = 0;
    for (float step = -p.half + 4; step < p.half - 4; step += 6) {
        if (std::abs(step - p.ballStart.x) < 6 && std::abs(step - p.ballStart.z) < 6) continue;  // the start stays open ground
        const Vec3 along[] = {{step, y, p.ballStart.z}, {p.ballStart.x, y, step}};
        for (int i = 0; i < 2; ++i) {
            Vec3 at = along[i];
            if (!onFloor(ctx, at.x, at.z, 3)) continue;
            group["children"].push_back(flat("Path " + std::to_string(++n), "cube", at,
                                             i == 0 ? Vec3(6.05f, 0.02f, w) : Vec3(w, 0.02f, 6.05f), 0, look.path));
        }
    }
    const float ring = p.half * 0.55f;
    for (int i = 0; i < 48; ++i) {
        float a = 6.2831853f * static_cast<float>(i) / 48;
        Vec3 at(p.ballStart.x + std::cos(a) * ring, y, p.ballStart.z + std::sin(a) * ring);
        if (!onFloor(ctx, at.x, at.z, 3)) continue;
        float len = 6.2831853f * ring / 48 + 0.6f;
        group["children"].push_back(
            flat("Path " + std::to_string(++n), "cube", at, Vec3(w, 0.02f, len), -a * 57.29578f, look.path));
    }
}

void addPatches(LevelContext& ctx, const SceneryLook& look, Json& group) {
    struct Placed {
        float x, z, r;
    };
    std::vector<Placed> placed;
    int n = 0;
    for (int i = 0; i < 40; ++i) {
        float r = ctx.rng.range(5.0f, 12.0f);
        float x = ctx.rng.range(-ctx.preset.half, ctx.preset.half), z = ctx.rng.range(-ctx.preset.half, ctx.preset.half);
        Color c = ctx.rng.value() < 0.5f ? look.patchA : look.patchB;
        if (!onFloor(ctx, x, z, r)) continue;
        const float yaw = ctx.rng.range(0.0f, 180.0f);  // drawn before the width: the levels are made in this order
        const Vec3 scale(2 * r, 0.004f, 2 * r * ctx.rng.range(0.6f, 1.0f));
        // Two discs at one height flicker where they overlap (neither is in front in the depth
        // buffer), so a patch that would touch an earlier one is left out.
        bool overlaps = false;
        for (const Placed& q : placed) overlaps |= std::hypot(x - q.x, z - q.z) < r + q.r;
        if (overlaps) continue;
        placed.push_back({x, z, r});
        // Cylinders are two units tall: a scale of 0.004 leaves a disc 8 mm thick.
        group["children"].push_back(flat("Patch " + std::to_string(++n), "cylinder", Vec3(x, 0.006f, z), scale, yaw, c));
    }
}

// Beyond the border: a ring of hills, low near the wall and higher behind, so the edge of the
// level reads as a valley rather than the end of the world.
void addHorizon(LevelContext& ctx, const SceneryLook& look, Json& group) {
    const float half = ctx.preset.half;
    int n = 0;
    for (int ring = 0; ring < 2; ++ring) {
        const int count = ring == 0 ? 28 : 22;
        for (int i = 0; i < count; ++i) {
            float a = 6.2831853f * (static_cast<float>(i) + ctx.rng.range(0.0f, 0.6f)) / static_cast<float>(count);
            float dist = half * (ring == 0 ? 1.25f : 1.7f) + ctx.rng.range(0.0f, half * 0.15f);
            // Squared corners: the border is a square, the ring must clear its corners too.
            float sx = std::cos(a), sz = std::sin(a);
            float k = dist / std::max(std::abs(sx), std::abs(sz)) * 0.8f;
            Vec3 at(sx * k, 0, sz * k);
            float w = ctx.rng.range(18.0f, 34.0f) * (ring == 0 ? 1.f : 1.6f);
            float h = ctx.rng.range(6.0f, 14.0f) * (ring == 0 ? 1.f : 1.8f);
            Color c = (i + ring) % 2 ? look.hillA : look.hillB;
            if (look.mesas)
                group["children"].push_back(flat("Mesa " + std::to_string(++n), "cylinder", Vec3(at.x, h / 2, at.z),
                                                 Vec3(w, h / 2, w * 0.8f), ctx.rng.range(0.0f, 180.0f), c));
            else
                group["children"].push_back(flat("Hill " + std::to_string(++n), "sphere", at, Vec3(w, h * 2, w), 0, c));
        }
    }
}

// Landmarks at the border's middles, seen from anywhere in the level: a clock tower in the park,
// a water tower in the desert town.
void addLandmarks(LevelContext& ctx, const SceneryLook& look, Json& group) {
    const float half = ctx.preset.half;
    const Vec3 spots[] = {{0, 0, half + 6}, {half + 6, 0, 0}, {0, 0, -half - 6}, {-half - 6, 0, 0}};
    int n = 0;
    for (Vec3 at : spots) {
        Json tower = object("Landmark " + std::to_string(++n));
        tower["position"] = vec(at);
        if (look.mesas) {
            tower["children"].push_back(
                flat("Leg", "cylinder", Vec3(0, 6, 0), Vec3(1.2f, 6, 1.2f), 0, Color{0.45f, 0.4f, 0.38f, 1}));
            tower["children"].push_back(flat("Tank", "cylinder", Vec3(0, 14, 0), Vec3(7, 2.5f, 7), 0, look.landmark));
            tower["children"].push_back(
                flat("Cap", "cone", Vec3(0, 16.5f, 0), Vec3(7.4f, 2.2f, 7.4f), 0, Color{0.7f, 0.3f, 0.22f, 1}));
        } else {
            tower["children"].push_back(flat("Shaft", "cube", Vec3(0, 8, 0), Vec3(4, 16, 4), 0, look.landmark));
            tower["children"].push_back(
                flat("Clock", "cylinder", Vec3(0, 13, 0), Vec3(3.2f, 0.1f, 3.2f), 0, Color{0.2f, 0.3f, 0.5f, 1}));
            tower["children"].push_back(flat("Spire", "cone", Vec3(0, 16, 0), Vec3(5, 5, 5), 0, Color{0.3f, 0.45f, 0.7f, 1}));
        }
        group["children"].push_back(tower);
    }
}

void addScenery(LevelContext& ctx) {
    // The stress level measures play, not decoration.
    if (ctx.preset.name == "StressLevel") return;
    const SceneryLook look = lookOf(ctx.preset);
    Json group = object("Scenery");
    // The island's terrain paints its own ground: drawings made for a flat floor would cut
    // through its hills.
    if (ctx.preset.name != "Level03") {
        addPatches(ctx, look, group);
        addPaths(ctx, look, group);
    }
    addLandmarks(ctx, look, group);
    addHorizon(ctx, look, group);
    ctx.level["children"].push_back(group);
}

const LevelPartRegistration scenery(10, "scenery", addScenery);

}  // namespace

}  // namespace glom::author
