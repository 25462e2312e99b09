// A level's power-ups and extras: a spawner with spawn points over the ground and one marker
// template per power-up kind, four hidden eggs with their progress line and a golden statue as
// the reward, and the start-of-level thinning of small objects and trees.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/author/level.h"

namespace glom::author {
namespace {

constexpr float kMarkerHeight = 1.0f;  // a marker's centre above the ground: the ball rolls into it
constexpr int kGroundSpawnPoints = 10;
constexpr float kBadgeRise = 1.15f;  // the icon badge's centre above the marker's centre

// --- markers ------------------------------------------------------------------------------------

// One stroke of an icon, from one end to the other, in units of the icon's plate (diameter 1,
// +y up, +x to the viewer's right).
struct Stroke {
    float x1, y1, x2, y2;
    float width = 0.11f;
};

struct Kind {
    const char* tag;
    Color color;
    std::vector<Stroke> icon;
    // The spinning body, as children of the marker; each child a primitive of the kind's colour.
    std::vector<std::pair<const char*, std::pair<Vec3, Vec3>>> body;  // mesh, (position, scale)
};

// A "2" as five strokes of a digital display, centred at (cx, cy), w wide and h tall.
void addTwo(std::vector<Stroke>& s, float cx, float cy, float w, float h, float t) {
    const float l = cx - w / 2, r = cx + w / 2, top = cy + h / 2, mid = cy, bot = cy - h / 2, e = t / 2;
    s.push_back({l - e, top, r + e, top, t});
    s.push_back({r, top, r, mid, t});
    s.push_back({r + e, mid, l - e, mid, t});
    s.push_back({l, mid, l, bot, t});
    s.push_back({l - e, bot, r + e, bot, t});
}

std::vector<Kind> kinds() {
    const Color kGreen{0.25f, 0.75f, 0.3f, 1}, kRed{0.88f, 0.22f, 0.2f, 1}, kYellow{0.98f, 0.78f, 0.12f, 1},
        kSlate{0.38f, 0.42f, 0.55f, 1}, kPurple{0.62f, 0.36f, 0.85f, 1}, kOrange{0.98f, 0.5f, 0.12f, 1},
        kTeal{0.15f, 0.7f, 0.7f, 1};
    std::vector<Kind> k;
    k.push_back({"SizeUp",
                 kGreen,
                 {{-0.27f, 0, 0.27f, 0, 0.13f}, {0, -0.27f, 0, 0.27f, 0.13f}},
                 {{"cube", {{0, 0, 0}, {0.8f, 0.8f, 0.8f}}}}});
    k.push_back({"SizeDown", kRed, {{-0.29f, 0, 0.29f, 0, 0.14f}}, {{"sphere", {{0, 0, 0}, {0.9f, 0.9f, 0.9f}}}}});
    k.push_back({"SpeedUp",
                 kYellow,
                 {{0, -0.3f, 0, 0.26f}, {0.02f, 0.3f, -0.2f, 0.08f}, {-0.02f, 0.3f, 0.2f, 0.08f}},
                 {{"cone", {{0, -0.45f, 0}, {0.85f, 0.95f, 0.85f}}}}});
    k.push_back({"SpeedDown",
                 kSlate,
                 {{0, 0.3f, 0, -0.26f}, {0.02f, -0.3f, -0.2f, -0.08f}, {-0.02f, -0.3f, 0.2f, -0.08f}},
                 {{"cylinder", {{0, 0, 0}, {0.85f, 0.4f, 0.85f}}}}});
    Kind twice{"DoubleAbsorb",
               kPurple,
               {{-0.33f, -0.15f, -0.07f, 0.15f, 0.09f}, {-0.33f, 0.15f, -0.07f, -0.15f, 0.09f}},
               {{"sphere", {{-0.3f, 0, 0}, {0.62f, 0.62f, 0.62f}}}, {"sphere", {{0.3f, 0, 0}, {0.62f, 0.62f, 0.62f}}}}};
    addTwo(twice.icon, 0.17f, 0, 0.2f, 0.34f, 0.08f);
    k.push_back(twice);
    k.push_back({"CategoryPowerup",
                 kOrange,
                 {{-0.21f, -0.28f, 0, 0.28f, 0.1f}, {0.21f, -0.28f, 0, 0.28f, 0.1f}, {-0.12f, -0.06f, 0.12f, -0.06f, 0.09f}},
                 {{"cube", {{0, 0, 0}, {1.05f, 0.3f, 0.3f}}},
                  {"cube", {{0, 0, 0}, {0.3f, 1.05f, 0.3f}}},
                  {"cube", {{0, 0, 0}, {0.3f, 0.3f, 1.05f}}}}});
    Kind half{"SurvivalHalfReduce",
              kTeal,
              {{-0.2f, 0.04f, -0.2f, 0.3f, 0.08f}, {-0.26f, 0.24f, -0.2f, 0.3f, 0.07f}, {-0.2f, -0.3f, 0.2f, 0.3f, 0.05f}},
              {{"capsule", {{0, 0, 0}, {0.6f, 0.55f, 0.6f}}}}};
    addTwo(half.icon, 0.17f, -0.16f, 0.15f, 0.24f, 0.065f);
    k.push_back(half);
    return k;
}

// A stroke as a thin box. The icon faces the camera along its own +z, so what the player sees
// is the icon mirrored: x is turned round here to read the right way.
Json strokeObject(const Stroke& s, int n, Color c) {
    const float x1 = -s.x1, x2 = -s.x2;
    const float dx = x2 - x1, dy = s.y2 - s.y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    Json o = object("Stroke " + std::to_string(n));
    o["position"] = vec(Vec3((x1 + x2) / 2, (s.y1 + s.y2) / 2, 0));
    o["rotation"] = vec(Vec3(0, 0, std::atan2(dy, dx) * 57.29578f));
    o["scale"] = vec(Vec3(length, s.width, 0.03f));
    o["components"].push_back(meshRenderer("cube", c));
    return o;
}

// A marker template: the tag, the trigger the ball touches, the spin, a body of the kind's shape
// and colour, and in front of it a white badge with the kind's icon that always faces the camera.
Json markerTemplate(const Kind& k) {
    Json m = object(std::string(k.tag) + " Marker");
    m["tag"] = k.tag;
    m["components"] =
        Json::array({{{"type", "SphereCollider"}, {"radius", 0.7}, {"isTrigger", true}}, {{"type", "PowerupRotate"}}});
    Json body = object("Body");
    for (std::size_t i = 0; i < k.body.size(); ++i) {
        Json part = object("Part " + std::to_string(i + 1));
        part["position"] = vec(k.body[i].second.first);
        part["scale"] = vec(k.body[i].second.second);
        part["components"].push_back(meshRenderer(k.body[i].first, k.color));
        body["children"].push_back(part);
    }
    m["children"].push_back(body);

    // The badge floats above the body and turns to the camera every frame, whatever the spin does
    // to the body below it: the face sits at the marker's centre, which the spin does not move.
    Json face = object("Face");
    face["components"].push_back({{"type", "Billboard"}, {"camera", "Main Camera"}});
    Json plate = object("Plate");
    plate["position"] = vec(Vec3(0, kBadgeRise, 0.02f));
    plate["rotation"] = vec(Vec3(90, 0, 0));
    plate["scale"] = vec(Vec3(0.9f, 0.02f, 0.9f));
    plate["components"].push_back(meshRenderer("cylinder", Color{0.97f, 0.97f, 0.95f, 1}));
    Json rim = object("Rim");
    rim["position"] = vec(Vec3(0, kBadgeRise, 0));
    rim["rotation"] = vec(Vec3(90, 0, 0));
    rim["scale"] = vec(Vec3(1.04f, 0.015f, 1.04f));
    rim["components"].push_back(meshRenderer("cylinder", shade(k.color, 0.7f)));
    Json icon = object("Icon");
    // The face's +z points at the camera: the icon sits just in front of the plate.
    icon["position"] = vec(Vec3(0, kBadgeRise, 0.06f));
    icon["scale"] = vec(Vec3(0.9f, 0.9f, 1));
    int n = 0;
    for (const Stroke& s : k.icon) icon["children"].push_back(strokeObject(s, ++n, shade(k.color, 0.5f)));
    face["children"] = Json::array({rim, plate, icon});
    m["children"].push_back(face);
    return m;
}

// --- spawner ------------------------------------------------------------------------------------

Json spawner(LevelContext& ctx) {
    const Preset& p = ctx.preset;
    Json s = object("Powerup Spawner");
    Json points = Json::array();
    int n = 0;
    auto addPoint = [&](Vec3 ground) {
        Json pt = object("Spawn Point " + std::to_string(++n));
        pt["position"] = vec(ground + Vec3(0, kMarkerHeight, 0));
        pt["rotation"] = vec(Vec3(0, ctx.rng.range(0.0f, 360.0f), 0));
        s["children"].push_back(pt);
        points.push_back("Powerup Spawner/" + pt["name"].get<std::string>());
    };
    // One on every plateau, worth the climb, then spread over the open ground.
    for (const Plateau& pl : p.plateaus) {
        for (int tries = 0; tries < 40; ++tries) {
            const float x = pl.center.x + ctx.rng.range(-pl.halfX + 2, pl.halfX - 2);
            const float z = pl.center.z + ctx.rng.range(-pl.halfZ + 2, pl.halfZ - 2);
            if (!ctx.occupancy.free(x, z, 0.9f)) continue;
            ctx.occupancy.add(x, z, 0.9f);
            addPoint(Vec3(x, pl.height, z));
            break;
        }
    }
    for (int i = 0; i < kGroundSpawnPoints; ++i) {
        Vec3 at;
        if (ctx.freeSpot(0.9f, 5, at)) addPoint(at);
    }

    // Normal play: the six kinds without the survival one, SizeUp twice as likely. Survival: all
    // seven, as long as the normal list, since its entry is drawn at an index over that list.
    auto ref = [](const char* tag) { return std::string("@") + tag + " Marker"; };
    const Json normal = {ref("CategoryPowerup"), ref("DoubleAbsorb"), ref("SizeDown"), ref("SizeUp"),
                         ref("SizeUp"),          ref("SpeedDown"),    ref("SpeedUp")};
    const Json survival = {ref("CategoryPowerup"), ref("DoubleAbsorb"), ref("SizeDown"),          ref("SizeUp"),
                           ref("SpeedDown"),       ref("SpeedUp"),      ref("SurvivalHalfReduce")};
    s["components"].push_back({{"type", "PowerupSpawn"},
                               {"powerupSpawnPoints", points},
                               {"powerupTemplates", normal},
                               {"powerupTemplatesSurvival", survival}});
    return s;
}

// --- eggs and the reward ------------------------------------------------------------------------

// The free spot nearest to `want` on the same surface, searched in widening rings.
bool nearestFree(LevelContext& ctx, Vec3 want, float r, Vec3& out) {
    const float surface = ctx.groundHeight(want.x, want.z), edge = ctx.preset.half - 2 - r;
    for (float ring = 0; ring <= 6; ring += 0.75f) {
        const int steps = ring == 0 ? 1 : 12;
        for (int i = 0; i < steps; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(steps);
            const float x = want.x + std::cos(a) * ring, z = want.z + std::sin(a) * ring;
            if (std::abs(x) > edge || std::abs(z) > edge) continue;
            if (ctx.groundHeight(x, z) != surface || ctx.onRamp(x, z, r) || !ctx.occupancy.free(x, z, r)) continue;
            ctx.occupancy.add(x, z, r);
            out = Vec3(x, surface, z);
            return true;
        }
    }
    return false;
}

// Where the eggs hide: behind the first plateau (seen from the start), at the top of a ramp of
// the second, on a top corner of the highest, and in the level's corner farthest from the start.
// A level with fewer plateaus hides the rest in its other corners.
std::vector<Vec3> eggSpots(const Preset& p) {
    std::vector<Vec3> want;
    const Vec3 start = p.ballStart;
    const float corner = p.half - 3;
    auto sign = [](float v) { return v < 0 ? -1.0f : 1.0f; };
    if (p.plateaus.size() >= 3) {
        const Plateau& first = p.plateaus[0];
        const Vec3 away = first.center - start;
        const float run = first.height * kRampRunPerHeight;
        if (std::abs(away.x) > std::abs(away.z))
            want.push_back(first.center + Vec3(sign(away.x) * (first.halfX + run + 2), 0, 0));
        else
            want.push_back(first.center + Vec3(0, 0, sign(away.z) * (first.halfZ + run + 2)));
        const Plateau& second = p.plateaus[1];
        want.push_back(second.center + Vec3(second.halfX - 0.8f, 0, 0));
        const Plateau* high = &p.plateaus[0];
        for (const Plateau& pl : p.plateaus)
            if (pl.height > high->height) high = &pl;
        want.push_back(high->center + Vec3(-(high->halfX - 1.2f), 0, high->halfZ - 1.2f));
    }
    const Vec3 corners[] = {{-sign(start.x) * corner, 0, -sign(start.z) * corner},
                            {sign(start.x) * corner, 0, -sign(start.z) * corner},
                            {-sign(start.x) * corner, 0, sign(start.z) * corner},
                            {sign(start.x) * corner, 0, sign(start.z) * corner}};
    for (const Vec3& c : corners)
        if (want.size() < 4) want.push_back(c);
    return want;
}

Json egg(int n, Vec3 ground, Color shell, Color band) {
    Json e = object("Egg " + std::to_string(n));
    e["tag"] = "EasterEgg";
    e["position"] = vec(ground + Vec3(0, 0.33f, 0));
    e["scale"] = vec(Vec3(0.44f, 0.66f, 0.44f));
    e["components"] = Json::array({meshRenderer("sphere", shell), {{"type", "SphereCollider"}, {"isTrigger", true}}});
    Json stripe = object("Band");
    stripe["scale"] = vec(Vec3(1.03f, 0.22f, 1.03f));
    stripe["components"].push_back(meshRenderer("sphere", band));
    e["children"].push_back(stripe);
    return e;
}

// A golden statue on a plinth; every piece is a trigger the ball can take at once, each worth as
// much as a house.
Json reward(Vec3 ground) {
    const Color gold{1.0f, 0.8f, 0.22f, 1}, deep{0.85f, 0.62f, 0.12f, 1};
    Json r = object("Easter Egg Reward");
    r["active"] = false;
    r["position"] = vec(ground);
    struct Piece {
        const char* name;
        const char* mesh;
        Vec3 at, scale;
        Color c;
    };
    const Piece pieces[] = {
        {"Plinth", "cube", {0, 0.3f, 0}, {2.2f, 0.6f, 2.2f}, deep},
        {"Body", "capsule", {0, 1.55f, 0}, {0.9f, 0.65f, 0.9f}, gold},
        {"Head", "sphere", {0, 2.55f, 0}, {0.75f, 0.75f, 0.75f}, gold},
        {"Crown", "cone", {0, 2.85f, 0}, {0.6f, 0.5f, 0.6f}, deep},
        {"Left Arm", "capsule", {-0.7f, 1.8f, 0}, {0.3f, 0.45f, 0.3f}, gold},
        {"Right Arm", "capsule", {0.7f, 1.8f, 0}, {0.3f, 0.45f, 0.3f}, gold},
        {"Coin 1", "cylinder", {1.5f, 0.1f, 0.9f}, {0.5f, 0.05f, 0.5f}, gold},
        {"Coin 2", "cylinder", {-1.4f, 0.1f, 1.2f}, {0.5f, 0.05f, 0.5f}, gold},
        {"Coin 3", "cylinder", {0.9f, 0.1f, -1.5f}, {0.5f, 0.05f, 0.5f}, gold},
        {"Coin 4", "cylinder", {-1.2f, 0.1f, -1.3f}, {0.5f, 0.05f, 0.5f}, gold},
    };
    for (const Piece& pc : pieces) {
        Json o = object(pc.name);
        o["tag"] = "Sticky5";
        o["position"] = vec(pc.at);
        o["scale"] = vec(pc.scale);
        Json collider = {{"type", "BoxCollider"}, {"isTrigger", true}};
        if (std::string(pc.mesh) == "cylinder" || std::string(pc.mesh) == "capsule") collider["size"] = vec(Vec3(1, 2, 1));
        if (std::string(pc.mesh) == "cone") collider["center"] = vec(Vec3(0, 0.5f, 0));
        o["components"] = Json::array({meshRenderer(pc.mesh, pc.c), collider});
        r["children"].push_back(o);
    }
    return r;
}

void eggsAndReward(LevelContext& ctx) {
    const Color shells[] = {{0.98f, 0.7f, 0.8f, 1}, {0.65f, 0.85f, 0.98f, 1}, {0.75f, 0.95f, 0.6f, 1}, {0.98f, 0.9f, 0.55f, 1}};
    const Color bands[] = {{0.6f, 0.35f, 0.85f, 1}, {0.98f, 0.55f, 0.3f, 1}, {0.9f, 0.3f, 0.5f, 1}, {0.25f, 0.6f, 0.9f, 1}};
    Json eggs = object("Easter Eggs");
    int n = 0;
    for (const Vec3& want : eggSpots(ctx.preset)) {
        Vec3 at;
        if (!nearestFree(ctx, want, 0.5f, at) && !ctx.freeSpot(0.5f, 4, at)) continue;
        eggs["children"].push_back(egg(n + 1, at, shells[n % 4], bands[n % 4]));
        ++n;
    }
    ctx.level["children"].push_back(eggs);

    // The reward stands near the start, where a player who found the last egg comes back past.
    Vec3 at;
    const Vec3 start = ctx.preset.ballStart;
    const Vec3 inward(start.x > 0 ? -1.0f : (start.x < 0 ? 1.0f : 0.0f), 0, start.z > 0 ? -1.0f : (start.z < 0 ? 1.0f : 0.0f));
    const Vec3 want = start + (glm::length(inward) > 0 ? glm::normalize(inward) : Vec3(0, 0, 1)) * 9.0f;
    if (nearestFree(ctx, want, 2.4f, at) || ctx.freeSpot(2.4f, 5, at)) ctx.objects.push_back(reward(at));

    // Down the left side under the texts over the world, the size meter and, on a phone held
    // upright, the track-name panel (down to -366), with the same dark rim so it reads on bright
    // ground.
    Json progressLabel = label("", 40, Color{1.0f, 0.72f, 0.88f, 1}, "left", true);
    progressLabel["outline"] = true;
    Json progress = object("EasterEggText");
    progress["components"] = Json::array({rect({0, 1}, {0, 1}, {0, 1}, {40, -384}, {700, 60}), progressLabel});
    for (Json& child : ctx.canvas["children"])
        if (child["name"] == "GameUI") child["children"].push_back(progress);
    ctx.ball["components"].push_back(
        {{"type", "EasterEgg"}, {"EasterEggText", "Canvas/GameUI/EasterEggText"}, {"EasterEggs", "Easter Egg Reward"}});
}

// --- thinning -----------------------------------------------------------------------------------

void thinning(LevelContext& ctx) {
    Json small = Json::array(), trees = Json::array();
    for (const Json& group : ctx.level["children"]) {
        const std::string g = group["name"];
        if (!group.contains("children")) continue;
        for (const Json& o : group["children"]) {
            const std::string name = o["name"];
            const std::string path = "Level/" + g + "/" + name;
            if (g == "Category1") small.push_back(path);
            if ((g == "Category4" || g == "Category5") && (name.rfind("Tree ", 0) == 0 || name.rfind("BigTree ", 0) == 0))
                trees.push_back(path);
        }
    }
    Json t = object("Level Variety");
    t["components"].push_back({{"type", "RandomActiveObjects"},
                               {"Category1Objects", small},
                               {"PercentActive", 0.8},
                               {"Trees", trees},
                               {"PercentTreesActive", 0.7}});
    ctx.objects.push_back(t);
}

void powerupsAndExtras(LevelContext& ctx) {
    if (!ctx.scene.contains("templates")) ctx.scene["templates"] = Json::array();
    for (const Kind& k : kinds()) ctx.scene["templates"].push_back(markerTemplate(k));
    ctx.objects.push_back(spawner(ctx));
    eggsAndReward(ctx);
    // The stress level measures a fixed number of objects.
    if (ctx.preset.name != "StressLevel") thinning(ctx);
}

const LevelPartRegistration powerupsReg(40, "powerups", powerupsAndExtras);

}  // namespace
}  // namespace glom::author
