// Level03: a generated island. The level command lays the level out on flat ground and puts a
// terrain with its four generators in place of the ground box; `make scenes` then runs the
// generators (`glom-author terrain ... generate`) and lifts the objects onto the surface
// (`glom-author terrain ... place`).
#include <algorithm>

#include "app/author/level.h"

namespace glom::author {

namespace {

constexpr float kTerrainSide = 256;  // the terrain's Width and Height

Preset level03Preset() {
    Preset p;
    p.name = "Level03";
    p.levelNumber = 3;
    p.nextLevel = "MainMenu";
    p.music = {"Paper Waltz", "Morning Park", "Sunset Sands"};
    p.half = 112;  // walls on the beach, inside the terrain
    p.winMass = 4;
    p.thresholds[0] = 0.9f;
    p.thresholds[1] = 1.4f;
    p.thresholds[2] = 2.1f;
    p.thresholds[3] = 3.0f;
    p.objectLifetime = 45;
    p.ground = {0.85f, 0.78f, 0.55f, 1};
    p.border = {0.45f, 0.38f, 0.3f, 1};
    p.skyTop = {0.3f, 0.55f, 0.95f, 1};
    p.skyHorizon = {0.78f, 0.9f, 1.0f, 1};
    p.ballStart = {0, 0.5f, 0};
    p.categories[0] = {560, 0, 55, smallThings()};
    p.categories[1] = {300, 8, 75, handThings()};
    p.categories[2] = {200, 18, 90, personThings()};
    p.categories[3] = {130, 28, 95, carThings()};
    p.categories[4] = {80, 38, 100, houseThings()};
    return p;
}

Json key(float t, float v, float in = 0, float out = 0) { return Json::array({num(t), num(v), num(in), num(out)}); }

Json layer(const char* texture, float tile, int type, Json heightCurve, Json angleCurve) {
    Json l = {{"Texture", texture}, {"Tilesize", vec2(Vec2(tile, tile))}, {"Type", type}};
    if (!heightCurve.is_null()) l["HeightCurve"] = std::move(heightCurve);
    if (!angleCurve.is_null()) l["AngleCurve"] = std::move(angleCurve);
    return l;
}

Json part(const std::string& name, const char* mesh, Vec3 position, Vec3 scale, Color c) {
    Json o = object(name);
    o["position"] = vec(position);
    o["scale"] = vec(scale);
    o["components"].push_back(meshRenderer(mesh, c));
    return o;
}

// The two tree kinds, as template objects the terrain draws copies of.
Json palmTree() {
    Json t = object("PalmTree");
    t["children"].push_back(part("Trunk", "cylinder", {0, 2.2f, 0}, {0.35f, 2.2f, 0.35f}, Color(0.52f, 0.38f, 0.25f, 1)));
    t["children"].push_back(part("Crown", "sphere", {0, 4.7f, 0}, {3.2f, 1.3f, 3.2f}, Color(0.3f, 0.62f, 0.25f, 1)));
    return t;
}

Json pineTree() {
    Json t = object("Pine");
    t["children"].push_back(part("Trunk", "cylinder", {0, 1.2f, 0}, {0.4f, 1.2f, 0.4f}, Color(0.45f, 0.32f, 0.22f, 1)));
    t["children"].push_back(part("Lower", "cone", {0, 1.6f, 0}, {3.0f, 3.0f, 3.0f}, Color(0.18f, 0.45f, 0.22f, 1)));
    t["children"].push_back(part("Upper", "cone", {0, 3.6f, 0}, {2.0f, 2.6f, 2.0f}, Color(0.2f, 0.5f, 0.25f, 1)));
    return t;
}

Json generators() {
    Json g = object("TerrainGenerators");
    // A low island: the mask sinks the outer ring to the beach, the curve keeps the middle
    // rolling (slopes the ball climbs) with a few higher tops.
    g["components"].push_back({{"type", "HeightsGenerator"},
                               {"Width", int(kTerrainSide)},
                               {"Height", int(kTerrainSide)},
                               {"Depth", 12},
                               {"Scale", 70},
                               {"UseFalloffMap", true},
                               {"HeightCurve", Json::array({key(0, 0, 0, 0.3f), key(0.25f, 0.08f, 0.35f, 0.35f),
                                                            key(0.6f, 0.22f, 0.45f, 0.45f), key(1, 0.6f, 0.9f, 0.9f)})}});
    g["components"].push_back(
        {{"type", "TexturesGenerator"},
         {"textures",
          Json::array({layer("textures/terrain/sand.png", 6, 0, Json::array({key(0, 1), key(1, 1)}), nullptr),
                       layer("textures/terrain/grass.png", 9, 0, Json::array({key(0.02f, 0), key(0.06f, 1)}), nullptr),
                       layer("textures/terrain/rock.png", 12, 1, nullptr, Json::array({key(0.16f, 0), key(0.26f, 1)})),
                       // Bare rock on the tops where the ball starts: snow there
                       // glared white behind the HUD and did not suit a warm island.
                       layer("textures/terrain/rock.png", 7, 0, Json::array({key(0.44f, 0), key(0.52f, 0.85f)}), nullptr)})}});
    g["components"].push_back(
        {{"type", "GrassGenerator"},
         {"GrassTextures", Json::array({"textures/terrain/grass_tuft.png", "textures/terrain/flower_tuft.png"})},
         // Patches with open lawn between them, one tuft a kind: the
         // smallest things to pick up stay in sight.
         {"Density", 3},
         {"Scale", 25},
         {"IslandsSize", -0.2},
         {"MinLevel", 0.5},
         {"MaxSteepness", 20}});
    g["components"].push_back({{"type", "TreeGenerator"},
                               {"TreePrototypes", Json::array({"@PalmTree", "@Pine"})},
                               {"Density", 0.05},
                               {"Scale", 35},
                               {"Offset", 300},
                               {"IslandsSize", -0.15},
                               {"MinLevel", 0.6},
                               {"MaxSteepness", 18}});
    return g;
}

// The sea around the beach, from the walls out into the haze: four flat strips just above the
// beach's floor, without colliders (the walls keep the ball on the island).
Json sea(float wall) {
    constexpr float kReach = 700, kLevel = 0.12f;
    // A material of its own: the outline that makes absorbable objects stand out would draw
    // the strips' edges.
    const Json water = {{"type", "MeshRenderer"},
                        {"mesh", "plane"},
                        {"material", {{"color", color(Color(0.16f, 0.47f, 0.72f, 1))}}},
                        {"castShadows", false}};
    auto strip = [&](const char* name, Vec3 position, Vec3 scale) {
        Json o = object(name);
        o["position"] = vec(position);
        o["scale"] = vec(scale);  // the plane is 10 units a side
        o["components"].push_back(water);
        return o;
    };
    const float depth = kReach - wall, mid = (kReach + wall) / 2;
    Json s = object("Sea");
    s["children"].push_back(strip("North", {0, kLevel, mid}, {2 * kReach / 10, 1, depth / 10}));
    s["children"].push_back(strip("South", {0, kLevel, -mid}, {2 * kReach / 10, 1, depth / 10}));
    s["children"].push_back(strip("East", {mid, kLevel, 0}, {depth / 10, 1, 2 * wall / 10}));
    s["children"].push_back(strip("West", {-mid, kLevel, 0}, {depth / 10, 1, 2 * wall / 10}));
    return s;
}

void islandTerrain(LevelContext& ctx) {
    if (ctx.preset.name != "Level03") return;
    // The terrain takes the ground box's place, its corner put so that it is centred.
    for (Json& child : ctx.level["children"]) {
        if (child.value("name", "") != "Ground") continue;
        child["position"] = vec(Vec3(-kTerrainSide / 2, 0, -kTerrainSide / 2));
        child.erase("scale");
        child["components"] =
            Json::array({{{"type", "Terrain"}, {"terrainData", "Level03.terrain"}}, {{"type", "HeightfieldCollider"}}});
    }
    Json& templates = ctx.scene["templates"];
    if (!templates.is_array()) templates = Json::array();
    templates.push_back(palmTree());
    templates.push_back(pineTree());
    ctx.objects.push_back(generators());
    ctx.objects.push_back(sea(ctx.preset.half));
}

const PresetRegistration level03Reg("level03", level03Preset);
const LevelPartRegistration islandReg(5, "island terrain", islandTerrain);

}  // namespace

}  // namespace glom::author
