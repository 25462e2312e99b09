// The creatures of a level: four templates of small figures, the spawner with its spawn points
// spread over the flat ground, the `people` parent, an activation volume riding the ball, and a
// few creatures placed by hand, one of them patrolling a route around a plateau.
#include <cmath>
#include <string>
#include <vector>

#include "app/author/level.h"

namespace glom::author {

namespace {

// Spawn points sit on layer 8: they meet the ball and the creatures (layer 0) and the activation
// volume (layer 9), which never meets the level's objects on layer 0.
constexpr int kSpawnLayer = 8;
constexpr int kVolumeLayer = 9;

const Color kEye{0.08f, 0.08f, 0.1f, 1}, kCreatureWhite{0.97f, 0.97f, 0.95f, 1};

Json figurePart(const char* name, const char* mesh, Vec3 at, Vec3 scale, Color c, Vec3 rotation = Vec3(0)) {
    Json o = object(name);
    o["position"] = vec(at);
    if (rotation != Vec3(0)) o["rotation"] = vec(rotation);
    o["scale"] = vec(scale);
    o["components"].push_back(meshRenderer(mesh, c));
    return o;
}

// Two eyes with white rims on the figure's front (+z): the side that turns to the camera.
void addFace(Json& figure, float y, float apart, float z, float size) {
    for (float side : {-1.f, 1.f}) {
        figure["children"].push_back(figurePart(side < 0 ? "EyeWhiteL" : "EyeWhiteR", "sphere", {side * apart, y, z},
                                                Vec3(size * 1.6f, size * 1.6f, size * 0.8f), kCreatureWhite));
        figure["children"].push_back(figurePart(side < 0 ? "EyeL" : "EyeR", "sphere", {side * apart, y, z + size * 0.45f},
                                                Vec3(size, size, size * 0.6f), kEye));
    }
}

struct Look {
    std::string name;
    Color body, accent;
    float height;  // of the controller's capsule
    float radius;
    bool walks = true;  // walkers' origins sit low (below); flyers' at the capsule's middle
};

// A walker's origin sits this far above its feet: its ground ray then finds the ground within
// the half unit of the ground-following band, and a standing walker makes no vertical move.
constexpr float kFeetBelowOrigin = 0.45f;
// How far the capsule's middle sits above the object's origin.
float lift(const Look& look) { return look.walks ? look.height / 2 - kFeetBelowOrigin : 0.f; }
// The figures' parts are drawn around the capsule's middle; raise them to where it is.
void raiseParts(Json& o, float dy) {
    for (Json& ch : o["children"]) ch["position"][1] = num(static_cast<float>(ch["position"][1].get<double>()) + dy);
}

// The parts every creature has; `settings` are its behaviour fields.
Json creatureObject(const Look& look, Json settings, const char* motion, float amplitude, float speed) {
    Json o = object(look.name);
    o["tag"] = "People";
    settings["type"] = "RunAway";
    o["components"] = Json::array({
        settings,
        {{"type", "CharacterController"},
         {"radius", num(look.radius)},
         {"height", num(look.height)},
         {"stepOffset", 0.3},
         {"slopeLimit", 50},
         {"center", vec(Vec3(0, lift(look), 0))}},
        // The creature's own trigger, a little larger than its controller.
        {{"type", "CapsuleCollider"},
         {"isTrigger", true},
         {"radius", num(look.radius + 0.05f)},
         {"height", num(look.height + 0.1f)},
         {"center", vec(Vec3(0, lift(look), 0))}},
        {{"type", "Animator"},
         {"motion", motion},
         {"amplitude", num(amplitude)},
         {"speed", num(speed)},
         {"paceParameter", "isRunning"},
         {"idlePace", 0.45},
         {"parameters", {{"isRunning", false}}}},
    });
    o["children"] = Json::array();
    return o;
}

// A round walker that waddles along and moves away from the ball when it sees it.
Json walker() {
    Look look{"Walker", {0.98f, 0.72f, 0.25f, 1}, {0.9f, 0.45f, 0.2f, 1}, 1.2f, 0.38f};
    // A small attack range: it keeps stepping away until the ball is almost on it, rather than
    // standing still within the default 10 units.
    Json o = creatureObject(
        look, {{"walkSpeed", 1.4}, {"randomSpeed", 1.2}, {"rotationSpeed", 40}, {"visualRadius", 22}, {"attackRange", 3}},
        "waddle", 0.18f, 2.2f);
    o["children"].push_back(figurePart("Body", "capsule", {0, -0.05f, 0}, {0.76f, 0.55f, 0.7f}, look.body));
    o["children"].push_back(figurePart("Belly", "sphere", {0, -0.15f, 0.18f}, {0.5f, 0.55f, 0.4f}, kCreatureWhite));
    addFace(o, 0.28f, 0.15f, 0.3f, 0.11f);
    for (float side : {-1.f, 1.f})
        o["children"].push_back(
            figurePart(side < 0 ? "FootL" : "FootR", "sphere", {side * 0.17f, -0.56f, 0.08f}, {0.22f, 0.1f, 0.3f}, look.accent));
    o["children"].push_back(figurePart("Tuft", "cone", {0, 0.5f, 0}, {0.16f, 0.22f, 0.16f}, look.accent));
    raiseParts(o, lift(look));
    return o;
}

// A lanky runner that latches on to fleeing and runs until the ball is far behind.
Json runner() {
    Look look{"Runner", {0.35f, 0.75f, 0.95f, 1}, {0.2f, 0.35f, 0.75f, 1}, 1.4f, 0.32f};
    Json o = creatureObject(look,
                            {{"runAway", true},
                             {"walkSpeed", 1.6},
                             {"runSpeed", 3.6},
                             {"randomSpeed", 1.3},
                             {"rotationSpeed", 45},
                             {"visualRadius", 24},
                             {"runDistance", 14},
                             {"runBufferDistance", 30},
                             {"attackRange", 6}},
                            "waddle", 0.22f, 3.0f);
    o["children"].push_back(figurePart("Body", "capsule", {0, -0.1f, 0}, {0.6f, 0.6f, 0.58f}, look.body));
    addFace(o, 0.34f, 0.12f, 0.26f, 0.1f);
    for (float side : {-1.f, 1.f}) {
        o["children"].push_back(figurePart(side < 0 ? "EarL" : "EarR", "capsule", {side * 0.14f, 0.78f, -0.02f},
                                           {0.1f, 0.22f, 0.08f}, look.accent, Vec3(0, 0, -side * 18)));
        o["children"].push_back(
            figurePart(side < 0 ? "LegL" : "LegR", "cylinder", {side * 0.13f, -0.62f, 0}, {0.12f, 0.1f, 0.12f}, look.accent));
    }
    raiseParts(o, lift(look));
    return o;
}

// A hovering flyer with wings that bobs at its hover height.
Json flyer() {
    Look look{"Flyer", {0.85f, 0.45f, 0.9f, 1}, {0.98f, 0.85f, 0.98f, 1}, 0.8f, 0.36f, false};
    Json o = creatureObject(look,
                            {{"floatHeight", 1.6},
                             {"runAway", true},
                             {"walkSpeed", 1.5},
                             {"runSpeed", 3.0},
                             {"rotationSpeed", 40},
                             {"visualRadius", 24},
                             {"runDistance", 16},
                             {"runBufferDistance", 32}},
                            "bob", 0.22f, 1.4f);
    o["children"].push_back(figurePart("Body", "sphere", {0, 0, 0}, {0.72f, 0.68f, 0.68f}, look.body));
    addFace(o, 0.08f, 0.13f, 0.3f, 0.1f);
    for (float side : {-1.f, 1.f})
        o["children"].push_back(figurePart(side < 0 ? "WingL" : "WingR", "sphere", {side * 0.45f, 0.12f, -0.05f},
                                           {0.5f, 0.08f, 0.32f}, look.accent, Vec3(0, 0, side * 20)));
    o["children"].push_back(figurePart("Tail", "cone", {0, -0.1f, -0.36f}, {0.18f, 0.3f, 0.18f}, look.accent, Vec3(-100, 0, 0)));
    return o;
}

// A stout patroller with a hat that walks its route, pausing at each corner.
Json patroller(const std::vector<std::string>& route) {
    Look look{"Patroller", {0.45f, 0.8f, 0.45f, 1}, {0.85f, 0.25f, 0.25f, 1}, 1.1f, 0.42f};
    Json settings = {{"useWaypoints", true}, {"reversePatrol", false}, {"pauseAtWaypoints", true},
                     {"pauseMin", 0.8},      {"pauseMax", 2},          {"walkSpeed", 1.3},
                     {"rotationSpeed", 40},  {"visualRadius", 16},     {"attackRange", 3}};
    settings["waypoints"] = route;
    Json o = creatureObject(look, settings, "waddle", 0.14f, 1.8f);
    o["children"].push_back(figurePart("Body", "cube", {0, -0.08f, 0}, {0.78f, 0.8f, 0.7f}, look.body));
    o["children"].push_back(figurePart("Brim", "cylinder", {0, 0.33f, 0}, {0.8f, 0.03f, 0.75f}, look.accent));
    o["children"].push_back(figurePart("Hat", "cone", {0, 0.35f, 0}, {0.52f, 0.4f, 0.52f}, look.accent));
    addFace(o, 0.12f, 0.16f, 0.35f, 0.1f);
    for (float side : {-1.f, 1.f})
        o["children"].push_back(
            figurePart(side < 0 ? "FootL" : "FootR", "cube", {side * 0.2f, -0.52f, 0.06f}, {0.22f, 0.1f, 0.3f}, kEye));
    raiseParts(o, lift(look));
    return o;
}

// A creature placed in the level on the ground: a walker's origin just above its feet, a
// flyer's at its hover height.
Json placed(Json figure, const std::string& name, Vec3 ground, float hover = 0) {
    figure["name"] = name;
    figure["position"] = vec(ground + Vec3(0, (hover > 0 ? hover : kFeetBelowOrigin) + 0.02f, 0));
    return figure;
}

void addCreatures(LevelContext& ctx) {
    const Preset& p = ctx.preset;
    const bool stress = p.name == "StressLevel";

    // --- the patrol route around the plateau nearest the start -----------------------------------
    const Plateau* near = nullptr;
    float best = 1e9f;
    for (const Plateau& pl : p.plateaus) {
        float d = glm::length(Vec2(pl.center.x - p.ballStart.x, pl.center.z - p.ballStart.z));
        if (d < best) best = d, near = &pl;
    }
    Json routeGroup = object("Route");
    std::vector<std::string> route;
    if (near) {
        // Corners beyond the ramps (which run 4 times the height out from each side).
        const float out = near->height * kRampRunPerHeight + 3;
        const float xs[] = {near->halfX + out, -(near->halfX + out), -(near->halfX + out), near->halfX + out};
        const float zs[] = {near->halfZ + out, near->halfZ + out, -(near->halfZ + out), -(near->halfZ + out)};
        for (int i = 0; i < 4; ++i) {
            float x = near->center.x + xs[i], z = near->center.z + zs[i];
            Json w = object("W" + std::to_string(i));
            w["position"] = vec(Vec3(x, ctx.groundHeight(x, z) + kFeetBelowOrigin + 0.02f, z));
            routeGroup["children"].push_back(w);
            route.push_back("Creatures/Route/W" + std::to_string(i));
        }
    }

    // --- templates -------------------------------------------------------------------------------
    Json& templates = ctx.scene["templates"];
    if (!templates.is_array()) templates = Json::array();
    std::vector<Json> figures = {walker(), runner(), flyer()};
    if (!route.empty()) figures.push_back(patroller(route));
    std::vector<std::string> templateNames;
    for (Json& f : figures) {
        templateNames.push_back("@" + f["name"].get<std::string>());
        templates.push_back(f);
    }

    // --- spawn points over the flat ground -----------------------------------------------------
    Json points = object("SpawnPoints");
    std::vector<std::string> pointPaths;
    const float spacing = stress ? 40 : 26;
    int n = 0;
    for (float x = -p.half + 12; x <= p.half - 12; x += spacing)
        for (float z = -p.half + 12; z <= p.half - 12; z += spacing) {
            float jx = x + ctx.rng.range(-4.f, 4.f), jz = z + ctx.rng.range(-4.f, 4.f);
            if (ctx.onRamp(jx, jz, 3)) continue;
            float y = ctx.groundHeight(jx, jz);
            Json s = object("Spawn " + std::to_string(++n));
            s["tag"] = "AISpawn";
            s["layer"] = kSpawnLayer;
            s["position"] = vec(Vec3(jx, y + 1.2f, jz));
            s["rotation"] = vec(Vec3(0, ctx.rng.range(0.f, 360.f), 0));
            s["components"] = Json::array(
                {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec(Vec3(5, 2.4f, 5))}}, {{"type", "AISpawnActive"}}});
            points["children"].push_back(s);
            pointPaths.push_back("Creatures/SpawnPoints/" + s["name"].get<std::string>());
        }

    Json people = object("People");
    // --- creatures placed by hand near the start -----------------------------------------------
    auto handPlaced = [&](Json figure, const char* name, float hover, float minR, float maxR) {
        for (int tries = 0; tries < 200; ++tries) {
            float a = ctx.rng.range(0.f, 6.2831853f), r = ctx.rng.range(minR, maxR);
            float x = p.ballStart.x + std::cos(a) * r, z = p.ballStart.z + std::sin(a) * r;
            if (std::fabs(x) > p.half - 6 || std::fabs(z) > p.half - 6 || ctx.onRamp(x, z, 1) || !ctx.occupancy.free(x, z, 0.8f))
                continue;
            ctx.occupancy.add(x, z, 0.8f);
            people["children"].push_back(placed(std::move(figure), name, Vec3(x, ctx.groundHeight(x, z), z), hover));
            return;
        }
    };
    const int hand = stress ? 200 : 3;
    for (int i = 0; i < hand; ++i) {
        const std::string name = "Critter " + std::to_string(i + 1);
        switch (i % 3) {
            case 0:
                handPlaced(walker(), name.c_str(), 0, 8, stress ? 90 : 30);
                break;
            case 1:
                handPlaced(runner(), name.c_str(), 0, 10, stress ? 90 : 35);
                break;
            default:
                handPlaced(flyer(), name.c_str(), 1.6f, 10, stress ? 90 : 35);
                break;
        }
    }
    if (!route.empty()) {
        Json guard = patroller(route);
        guard["name"] = "Guard";
        const Json& w0 = routeGroup["children"][2]["position"];
        guard["position"] = Json::array({w0[0], w0[1], w0[2]});
        people["children"].push_back(guard);
    }

    // --- the spawner and the volume on the ball ------------------------------------------------
    Json spawner = object("Spawner");
    spawner["components"].push_back({{"type", "AISpawning"},
                                     {"aiSpawns", pointPaths},
                                     {"RunAwayAITemplates", templateNames},
                                     {"people", "Creatures/People"},
                                     {"AILimit", 25}});
    Json group = object("Creatures");
    group["children"] = Json::array({routeGroup, points, people, spawner});
    ctx.objects.push_back(group);

    Json volume = object("AIRadius");
    volume["tag"] = "AIRadius";
    volume["layer"] = kVolumeLayer;
    volume["components"] =
        Json::array({{{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 14}}, {{"type", "AIRadius"}}});
    ctx.ball["children"].push_back(volume);
}

const LevelPartRegistration creaturesPart(30, "creatures", addCreatures);

}  // namespace

}  // namespace glom::author
