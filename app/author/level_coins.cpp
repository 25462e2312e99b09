// The coins of a level: pick-ups of the five kinds spread over the ground and the plateaus, each
// spinning on its own vertical axis; the ball's Coin component that thins and collects them and
// its MaterialChanger that gives it the player's chosen look; the balance and alert lines.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/author/level.h"

namespace glom::author {

namespace {

// The 25 ball materials in the order of the material buttons (assets/materials/<name>.json,
// written by tools/materials/ball_materials.py).
const char* const kBallMaterials[] = {
    "BallCherry", "BallOcean",  "BallLime",     "BallSunflower", "BallSnow",  "BallMidnight", "BallBubblegum",
    "BallBeach",  "BallBee",    "BallCheckers", "BallPicnic",    "BallPolka", "BallConfetti", "BallCopper",
    "BallSilver", "BallGold",   "BallOak",      "BallMarble",    "BallJade",  "BallCamo",     "BallRainbow",
    "BallEarth",  "BallGalaxy", "BallNeon",     "BallLava",
};

struct CoinKind {
    const char* tag;
    const char* array;  // the Coin field that thins it; none for the gamble
    int count;          // on a level of the main level's size; kept after thinning: 1 in 2, 4, 10, 20
    float onPlateaus;   // share placed on plateau tops, a reward for the climb
};
const CoinKind kKinds[] = {
    {"CopperCoin", "coppercoin", 80, 0.1f}, {"SilverCoin", "silvercoin", 48, 0.25f}, {"GoldCoin", "goldcoin", 40, 0.5f},
    {"CoinChest", "coinchest", 24, 0.35f},  {"LoseCoins", nullptr, 10, 0.2f},
};

const Color kCopper{0.78f, 0.45f, 0.23f, 1}, kCopperFace{0.9f, 0.58f, 0.33f, 1};
const Color kSilver{0.75f, 0.78f, 0.84f, 1}, kSilverFace{0.9f, 0.92f, 0.96f, 1};
const Color kGold{0.98f, 0.76f, 0.12f, 1}, kGoldFace{1.0f, 0.9f, 0.45f, 1};
const Color kWood{0.5f, 0.3f, 0.14f, 1}, kBand{0.95f, 0.75f, 0.2f, 1};
const Color kGamble{0.55f, 0.25f, 0.85f, 1}, kGambleBand{0.95f, 0.95f, 1.0f, 1};

Json coinPart(const char* name, const char* mesh, Vec3 pos, Vec3 scale, Color c) {
    Json o = object(name);
    o["position"] = vec(pos);
    o["scale"] = vec(scale);
    o["components"].push_back(meshRenderer(mesh, c));
    return o;
}

// A pick-up is turned so that its own z axis points up (CoinRotate spins about it); its parts
// are laid out with local z as height and local y as depth. The trigger sphere is on the
// uniformly scaled root, so it stays a sphere.
Json pickup(const CoinKind& k, int index, Vec3 at, float yaw) {
    Json o = object(std::string(k.tag) + " " + std::to_string(index));
    o["tag"] = k.tag;
    o["rotation"] = vec(Vec3(-90, yaw, 0));
    Json& c = o["children"];
    float lift = 0.6f, radius = 0.45f;
    const std::string tag = k.tag;
    auto coin = [&](float d, Color rim, Color face) {
        // A cylinder's axis is its local y: here horizontal, so the coin stands on its edge.
        c.push_back(coinPart("Rim", "cylinder", {0, 0, 0}, {d, 0.05f, d}, rim));
        c.push_back(coinPart("Face", "cylinder", {0, 0, 0}, {d * 0.72f, 0.065f, d * 0.72f}, face));
        lift = d / 2 + 0.15f;
    };
    if (tag == "CopperCoin") coin(0.5f, kCopper, kCopperFace);
    if (tag == "SilverCoin") coin(0.6f, kSilver, kSilverFace);
    if (tag == "GoldCoin") coin(0.75f, kGold, kGoldFace);
    if (tag == "CoinChest") {
        c.push_back(coinPart("Box", "cube", {0, 0, 0}, {0.8f, 0.55f, 0.5f}, kWood));
        c.push_back(coinPart("Lid", "cube", {0, 0, 0.3f}, {0.84f, 0.59f, 0.14f}, kBand));
        c.push_back(coinPart("Lock", "cube", {0, -0.29f, 0.1f}, {0.14f, 0.06f, 0.18f}, kBand));
        lift = 0.32f;
        radius = 0.55f;
    }
    if (tag == "LoseCoins") {
        // A gem: a cube stood on its corner, with a pale band round its middle.
        Json gem = coinPart("Gem", "cube", {0, 0, 0}, {0.5f, 0.5f, 0.5f}, kGamble);
        gem["rotation"] = vec(Vec3(45, 0, 35.26f));
        c.push_back(gem);
        c.push_back(coinPart("Band", "cylinder", {0, 0, 0}, {0.62f, 0.03f, 0.62f}, kGambleBand));
        c.back()["rotation"] = vec(Vec3(90, 0, 0));
        lift = 0.6f;
    }
    o["position"] = vec(Vec3(at.x, at.y + lift, at.z));
    o["components"] =
        Json::array({{{"type", "SphereCollider"}, {"radius", num(radius)}, {"isTrigger", true}}, {{"type", "CoinRotate"}}});
    return o;
}

// A free spot on the top of a plateau, or false.
bool plateauSpot(LevelContext& ctx, float r, Vec3& out) {
    const auto& plateaus = ctx.preset.plateaus;
    if (plateaus.empty()) return false;
    for (int t = 0; t < 60; ++t) {
        const Plateau& pl = plateaus[static_cast<std::size_t>(ctx.rng.range(0, static_cast<int>(plateaus.size())))];
        float x = pl.center.x + ctx.rng.range(-pl.halfX + 1.5f, pl.halfX - 1.5f);
        float z = pl.center.z + ctx.rng.range(-pl.halfZ + 1.5f, pl.halfZ - 1.5f);
        if (!ctx.occupancy.free(x, z, r)) continue;
        ctx.occupancy.add(x, z, r);
        out = Vec3(x, pl.height, z);
        return true;
    }
    return false;
}

// A free spot on flat ground within `radius` of the ball's start, where every run passes.
bool nearStartSpot(LevelContext& ctx, float radius, float r, Vec3& out) {
    const Vec3 start = ctx.preset.ballStart;
    const float edge = ctx.preset.half - 3 - r;
    for (int t = 0; t < 60; ++t) {
        float a = ctx.rng.range(0.0f, 6.2831853f), d = ctx.rng.range(5.0f, radius);
        float x = start.x + std::cos(a) * d, z = start.z + std::sin(a) * d;
        if (std::abs(x) > edge || std::abs(z) > edge || ctx.onRamp(x, z, r) || !ctx.occupancy.free(x, z, r)) continue;
        ctx.occupancy.add(x, z, r);
        out = Vec3(x, ctx.groundHeight(x, z), z);
        return true;
    }
    return false;
}

Json coinComponent() {
    return {{"type", "Coin"},
            {"Coins", "Canvas/GameUI/CoinPanel/CoinText"},
            {"CoinAlert", "Canvas/GameUI/CoinAlert"},
            {"coppercoin", Json::array()},
            {"silvercoin", Json::array()},
            {"goldcoin", Json::array()},
            {"coinchest", Json::array()}};
}

// Top right, under the pause button and clear of the power-up bars and the joysticks; wide enough
// for a five-digit count on one line. The alert is outlined like the other texts over the level:
// it must read over sky and grass alike.
void addLabels(Json& canvas) {
    Json* game = nullptr;
    for (Json& c : canvas["children"])
        if (c["name"] == "GameUI") game = &c;
    if (!game) throw std::runtime_error("the level's canvas has no GameUI");
    Json panel = object("CoinPanel");
    panel["components"] =
        Json::array({rect({1, 1}, {1, 1}, {1, 1}, {-30, -295}, {400, 76}), image(Color{0.06f, 0.08f, 0.16f, 0.6f})});
    Json icon = object("CoinIcon");
    icon["components"] = Json::array({rect({0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {14, 0}, {52, 52}), image(kGold, "circle")});
    Json inner = object("Inner");
    inner["components"] = Json::array({rectAt({0.5f, 0.5f}, {0, 0}, {34, 34}), image(kGoldFace, "circle")});
    icon["children"].push_back(inner);
    Json text = object("CoinText");
    text["components"] = Json::array(
        {rect({0, 0}, {1, 1}, {0.5f, 0.5f}, {30, 0}, {-92, 0}), label("0 coins", 42, Color{1, 1, 1, 1}, "left", true)});
    panel["children"] = Json::array({icon, text});
    Json alert = object("CoinAlert");
    alert["components"] = Json::array(
        {rect({1, 1}, {1, 1}, {1, 1}, {-30, -377}, {400, 60}), label("", 42, Color{1, 0.86f, 0.3f, 1}, "right", true)});
    alert["components"][1]["outline"] = true;
    (*game)["children"].push_back(panel);
    (*game)["children"].push_back(alert);
}

void addCoins(LevelContext& ctx) {
    Json coins = object("Coins");
    Json ball = coinComponent();
    // Bigger levels get more coins, in proportion to their area.
    const float areaScale = (ctx.preset.half * ctx.preset.half) / (80.0f * 80.0f);
    for (const CoinKind& k : kKinds) {
        const int want = std::max(1, static_cast<int>(std::lround(k.count * areaScale)));
        int placed = 0;
        for (int n = 0; n < want; ++n) {
            Vec3 at;
            // Some on the plateaus, half of the rest around the start, the others anywhere.
            const float where = ctx.rng.value();
            bool found = false;
            if (where < k.onPlateaus)
                found = plateauSpot(ctx, 0.6f, at);
            else if (where < k.onPlateaus + (1 - k.onPlateaus) / 2)
                found = nearStartSpot(ctx, 40, 0.6f, at);
            if (!found && !ctx.freeSpot(0.6f, 3, at)) continue;
            float yaw = ctx.rng.range(0.0f, 360.0f);
            Json o = pickup(k, ++placed, at, yaw);
            if (k.array) ball[k.array].push_back("Level/Coins/" + o["name"].get<std::string>());
            coins["children"].push_back(std::move(o));
        }
    }
    ctx.level["children"].push_back(std::move(coins));
    ctx.ball["components"].push_back(std::move(ball));
}

void addLook(LevelContext& ctx) {
    Json materials = Json::array();
    for (const char* m : kBallMaterials) materials.push_back(m);
    ctx.ball["components"].push_back(
        {{"type", "MaterialChanger"}, {"Changing", Json::array({"Ball"})}, {"Material", materials}, {"i", 0}});
}

void coinsPart(LevelContext& ctx) {
    addCoins(ctx);
    addLook(ctx);
    addLabels(ctx.canvas);
}

const LevelPartRegistration coinsReg(50, "coins", coinsPart);

}  // namespace

}  // namespace glom::author
