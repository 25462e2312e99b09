// Writes a playable level: ground with relief and borders, five category groups of objects that
// grow from pebbles to houses, the ball, the camera, the light and the in-game interface with its
// panels, then whatever the registered level parts add. Deterministic for a preset and seed.
#include "app/author/level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/author/commands.h"

namespace glom::author {

namespace {

// One registered level part. order decides when it runs, while name takes part in seeding its
// generator, so renaming a part changes what it draws even when the level's seed stays the same.
struct PartEntry {
    int order;
    std::string name;
    LevelPartFn fn;
};
// The list lives inside the function so that it is constructed on first use. Registrations run
// from static initialisers, whose order between source files is unspecified, and a plain global
// might not exist yet when the first one runs.
std::vector<PartEntry>& parts() {
    static std::vector<PartEntry> list;
    return list;
}
// Built on first use for the same reason as parts(). Being a sorted map, it also gives
// levelPresetNames() an alphabetical listing that does not depend on registration order.
std::map<std::string, PresetFn>& presets() {
    static std::map<std::string, PresetFn> map;
    return map;
}

// FNV-1a: a part's generator is seeded from the level's seed and the part's name.
std::uint64_t nameHash(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    // Reading the bytes as unsigned char stops values above 127 from being sign-extended before
    // the xor, so a name hashes alike whether the platform's char is signed or not. The product
    // wraps modulo 2^64, which is well defined for unsigned types.
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

// Sorts after each insertion, so the list is in running order at any time. The stable sort keeps
// parts of equal order in registration order, which between source files is unspecified; distinct
// orders are what fix the sequence.
LevelPartRegistration::LevelPartRegistration(int order, const char* name, LevelPartFn fn) {
    auto& list = parts();
    list.push_back({order, name, fn});
    std::stable_sort(list.begin(), list.end(), [](const PartEntry& a, const PartEntry& b) { return a.order < b.order; });
}

// A second preset registered under the same name silently replaces the first. Just the function
// pointer is kept, and the preset is built when levelCommand() asks for it.
PresetRegistration::PresetRegistration(const char* name, PresetFn fn) { presets()[name] = fn; }

namespace {

const Color kGrey{0.55f, 0.55f, 0.58f, 1}, kBrown{0.55f, 0.38f, 0.22f, 1}, kRed{0.85f, 0.2f, 0.2f, 1},
    kBlue{0.2f, 0.45f, 0.85f, 1}, kYellow{0.95f, 0.8f, 0.2f, 1}, kGreen{0.25f, 0.6f, 0.25f, 1}, kOrange{0.95f, 0.5f, 0.15f, 1},
    kWhite{0.92f, 0.92f, 0.9f, 1}, kPurple{0.6f, 0.35f, 0.75f, 1}, kDark{0.25f, 0.25f, 0.28f, 1}, kTeal{0.2f, 0.65f, 0.65f, 1},
    kPink{0.95f, 0.55f, 0.7f, 1}, kSand{0.85f, 0.75f, 0.55f, 1};

}  // namespace

// The two vectors of an entry are the smallest and largest world size. categoryGroup() picks a
// point between them with one draw, so both should describe the same proportions. It picks among
// the entries evenly: with four shapes, each gets about a quarter of the group.
std::vector<Shape> smallThings() {
    return {{"Pebble", "sphere", {0.16f, 0.12f, 0.16f}, {0.28f, 0.2f, 0.28f}, {kGrey, kSand, kDark}},
            {"Block", "cube", {0.18f, 0.18f, 0.18f}, {0.3f, 0.3f, 0.3f}, {kRed, kBlue, kYellow, kGreen}},
            {"Cone", "cone", {0.2f, 0.3f, 0.2f}, {0.25f, 0.38f, 0.25f}, {kOrange}},
            {"Marble", "sphere", {0.2f, 0.2f, 0.2f}, {0.24f, 0.24f, 0.24f}, {kPurple, kTeal, kPink}}};
}
std::vector<Shape> handThings() {
    return {{"Crate", "cube", {0.45f, 0.45f, 0.45f}, {0.62f, 0.62f, 0.62f}, {kBrown}},
            {"Can", "cylinder", {0.36f, 0.5f, 0.36f}, {0.42f, 0.62f, 0.42f}, {kRed, kTeal, kYellow}},
            {"BeachBall", "sphere", {0.5f, 0.5f, 0.5f}, {0.62f, 0.62f, 0.62f}, {kRed, kBlue, kYellow, kPink}, Shape::Stripe},
            {"Bucket", "cylinder", {0.45f, 0.45f, 0.45f}, {0.5f, 0.55f, 0.5f}, {kBlue, kGreen}}};
}
std::vector<Shape> personThings() {
    return {{"Barrel", "cylinder", {0.8f, 1.1f, 0.8f}, {0.95f, 1.3f, 0.95f}, {kBlue, kRed, kGreen}},
            {"Bush", "sphere", {1.0f, 0.9f, 1.0f}, {1.35f, 1.1f, 1.35f}, {kGreen}},
            {"Bench", "cube", {1.5f, 0.5f, 0.55f}, {1.7f, 0.6f, 0.6f}, {kBrown}},
            {"Mailbox", "cylinder", {0.55f, 1.3f, 0.55f}, {0.6f, 1.45f, 0.6f}, {kRed, kBlue}}};
}
std::vector<Shape> carThings() {
    return {{"Car", "cube", {2.2f, 0.8f, 1.1f}, {2.6f, 0.9f, 1.25f}, {kRed, kBlue, kYellow, kWhite, kTeal}, Shape::Cabin},
            {"Tree", "cylinder", {0.45f, 2.0f, 0.45f}, {0.55f, 2.6f, 0.55f}, {kBrown}, Shape::Crown},
            {"Kiosk", "cube", {1.8f, 2.0f, 1.8f}, {2.1f, 2.3f, 2.1f}, {kPink, kYellow, kTeal}, Shape::Roof},
            {"Boulder", "sphere", {1.8f, 1.4f, 1.8f}, {2.4f, 1.8f, 2.4f}, {kGrey, kDark}}};
}
// Sizes here must stay within what Occupancy can find. The widest entry, Truck at 5.2, gets a
// footprint radius of 5.2 / 2 + 0.15 = 2.75, below kMaxR of 3.5. A shape wider than 6.7 would
// exceed it, and free() could then miss its neighbours.
std::vector<Shape> houseThings() {
    return {{"House", "cube", {3.4f, 2.8f, 3.4f}, {4.2f, 3.4f, 4.2f}, {kWhite, kSand, kPink, kYellow}, Shape::Roof},
            {"Truck", "cube", {4.6f, 2.0f, 2.0f}, {5.2f, 2.3f, 2.2f}, {kRed, kBlue, kWhite}, Shape::Cabin},
            {"Silo", "cylinder", {2.4f, 4.5f, 2.4f}, {2.8f, 5.5f, 2.8f}, {kGrey, kWhite}, Shape::Roof},
            {"BigTree", "cylinder", {0.9f, 3.8f, 0.9f}, {1.1f, 4.6f, 1.1f}, {kBrown}, Shape::Crown}};
}

namespace {

// Each category reads as count, inner radius, outer radius and shapes, with the radii measured
// from ballStart rather than from the middle of the map. The two coincide here because ballStart
// keeps its default at x = z = 0.
Preset mainPreset() {
    Preset p;
    p.name = "MainLevel";
    p.levelNumber = 1;
    p.nextLevel = "Level02";
    p.half = 80;
    p.winMass = 3;
    p.plateaus = {{{38, 2, 34}, 14, 12, 2}, {{-42, 1.2f, -30}, 12, 16, 1.2f}, {{-30, 2.5f, 45}, 10, 10, 2.5f}};
    p.categories[0] = {520, 0, 36, smallThings()};
    p.categories[1] = {260, 8, 55, handThings()};
    p.categories[2] = {170, 15, 65, personThings()};
    p.categories[3] = {110, 22, 72, carThings()};
    p.categories[4] = {60, 30, 75, houseThings()};
    return p;
}

Preset level02Preset() {
    Preset p;
    p.name = "Level02";
    p.levelNumber = 2;
    p.nextLevel = "Level03";
    p.music = {"Sunset Sands", "Rainy Window", "Morning Park"};
    p.half = 100;
    p.winMass = 4.5f;
    p.thresholds[0] = 0.85f;
    p.thresholds[1] = 1.4f;
    p.thresholds[2] = 2.2f;
    p.thresholds[3] = 3.1f;
    p.objectLifetime = 900;
    p.ground = {0.78f, 0.7f, 0.5f, 1};
    p.border = {0.4f, 0.35f, 0.3f, 1};
    p.skyTop = {0.95f, 0.55f, 0.35f, 1};
    p.skyHorizon = {1.0f, 0.85f, 0.6f, 1};
    // Only 30 units from two of the borders, so large parts of the rings fall outside the ground.
    // categoryGroup() rejects those draws and tries again, which squeezes the full count into the
    // part of each ring that lies on the map.
    p.ballStart = {-70, 0.5f, -70};
    p.plateaus = {
        {{0, 3, 0}, 20, 20, 3}, {{50, 1.5f, -40}, 15, 10, 1.5f}, {{-50, 2, 50}, 12, 18, 2}, {{60, 2.5f, 60}, 14, 14, 2.5f}};
    // A corner start: small things near the start corner, big things across the map.
    p.categories[0] = {720, 0, 50, smallThings()};
    p.categories[1] = {340, 10, 90, handThings()};
    p.categories[2] = {240, 25, 120, personThings()};
    p.categories[3] = {170, 40, 140, carThings()};
    p.categories[4] = {120, 60, 150, houseThings()};
    return p;
}

// Starts from a copy of the main preset, so whatever is not overwritten, such as the level number,
// next level and thresholds, is inherited and follows changes made there.
Preset stressPreset() {
    Preset p = mainPreset();
    p.name = "StressLevel";
    p.half = 200;
    p.winMass = 1000;  // never won: benchmarks play on
    // Without plateaus onRamp() is false everywhere and groundHeight() is 0, so candidates are
    // rejected just for the borders or for lack of room.
    p.plateaus.clear();
    p.categories[0] = {8000, 0, 190, smallThings()};
    p.categories[1] = {5000, 5, 190, handThings()};
    p.categories[2] = {3500, 10, 190, personThings()};
    p.categories[3] = {2200, 15, 190, carThings()};
    p.categories[4] = {1300, 20, 190, houseThings()};
    return p;
}

// The stress level at two and a half times the objects, for the benchmarks' upper figure.
Preset stress50Preset() {
    Preset p = stressPreset();
    p.name = "StressLevel50";
    // Keeps the density of the smaller stress level: 2.5 times the objects need 2.5 times the
    // area, so lengths grow by the square root of 2.5, about 1.58. That turns 200 into 316 and the
    // radius of 190 into about 300.
    p.half = 316;
    for (auto& c : p.categories) {
        // Multiplying before dividing keeps the integer arithmetic exact for even counts: 1300 * 5
        // / 2 gives 3250, whereas 5 / 2 evaluated first would give 2 and only 2600.
        c.count = c.count * 5 / 2;
        c.outerRadius = 300;
    }
    return p;
}

const PresetRegistration mainReg("main", mainPreset);
const PresetRegistration level02Reg("level02", level02Preset);
const PresetRegistration stressReg("stress", stressPreset);
const PresetRegistration stress50Reg("stress50", stress50Preset);

}  // namespace

// Knows flat ground only: the top of the first plateau in the list that contains the point, edges
// included, or 0. On a ramp it returns 0 as well, so placement code calls onRamp() first. In the
// main preset, x from 24 to 52 with z from 22 to 46 gives 2.
float groundHeight(const Preset& p, float x, float z) {
    for (const Plateau& pl : p.plateaus)
        if (std::abs(x - pl.center.x) <= pl.halfX && std::abs(z - pl.center.z) <= pl.halfZ) return pl.height;
    return 0;
}

// Tests a rectangular frame around each plateau: inside the outline grown by the ramp's run plus
// margin, but not on the top shrunk by margin. The corners between two ramps count as ramp too.
// For half width 14, height 2 and margin 0.5, offsets along x from above 13.5 up to 14 + 8 + 0.5 =
// 22.5 are refused when z is near the centre.
bool onRamp(const Preset& p, float x, float z, float margin) {
    for (const Plateau& pl : p.plateaus) {
        float run = pl.height * kRampRunPerHeight;
        bool inX = std::abs(x - pl.center.x) <= pl.halfX + run + margin;
        bool inZ = std::abs(z - pl.center.z) <= pl.halfZ + run + margin;
        // The top is shrunk by margin so that an object of that radius stands wholly on it instead
        // of hanging over the edge.
        bool onTop = std::abs(x - pl.center.x) <= pl.halfX - margin && std::abs(z - pl.center.z) <= pl.halfZ - margin;
        if (inX && inZ && !onTop) return true;
    }
    return false;
}

// A square grid of 4-unit cells covering the ground. The extra cell takes positions on the far
// edge: with half 80 there are 41 cells per side, and x = 80 falls in cell 40, the last one.
Occupancy::Occupancy(float half) : half_(half), cells_(static_cast<int>(2 * half / kCell) + 1) {
    grid_.resize(static_cast<std::size_t>(cells_ * cells_));
}

// A disc is stored only in the cell of its centre, so the search has to reach r plus the largest
// stored radius in each direction; this holds as long as nobody adds a disc larger than kMaxR. For
// r = 0.5 at the origin of a level with half 80 it visits cells 19 to 21 on both axes. Discs that
// exactly touch count as free.
bool Occupancy::free(float x, float z, float r) const {
    int cx0 = cell(x - r - kMaxR), cx1 = cell(x + r + kMaxR), cz0 = cell(z - r - kMaxR), cz1 = cell(z + r + kMaxR);
    for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx)
            for (const Disc& d : grid_[static_cast<std::size_t>(cz * cells_ + cx)])
                if ((d.x - x) * (d.x - x) + (d.z - z) * (d.z - z) < (d.r + r) * (d.r + r)) return false;
    return true;
}

// Records the disc without testing it, so a caller that wants no overlap has to ask free() first.
void Occupancy::add(float x, float z, float r) {
    grid_[static_cast<std::size_t>(cell(z) * cells_ + cell(x))].push_back({x, z, r});
}

int Occupancy::cell(float v) const {
    int c = static_cast<int>((v + half_) / kCell);
    // Clamping keeps the index inside the grid for searches that reach past the border. add() and
    // free() clamp alike, so a disc beyond the edge is stored in a border cell where a search
    // around it still looks.
    return c < 0 ? 0 : (c >= cells_ ? cells_ - 1 : c);
}

// Success also reserves the spot, so a caller must not add it again. The draws come from the
// part's own generator but the occupancy is shared, so a spot taken by an earlier part can still
// push a later part's object elsewhere. On failure out is left unchanged.
bool LevelContext::freeSpot(float r, float margin, Vec3& out, int tries) {
    const float edge = preset.half - margin - r;
    for (int i = 0; i < tries; ++i) {
        float x = rng.range(-edge, edge), z = rng.range(-edge, edge);
        if (onRamp(x, z, r) || !occupancy.free(x, z, r)) continue;
        occupancy.add(x, z, r);
        // The y given back is the ground itself, 0 or a plateau's height. The caller has to raise
        // an object whose origin is at its centre.
        out = Vec3(x, groundHeight(x, z), z);
        return true;
    }
    return false;
}

namespace {

// Primitive meshes are unit sized, except the cylinder (height 2) and the cone (base at y = 0).
// `size` is the object's world size; `groundY` the height it stands on.
Json categoryObject(const Shape& s, int index, Vec3 size, Color color, Vec3 at, float groundY, float yaw, int category) {
    const std::string mesh = s.mesh;
    Json o = object(std::string(s.name) + " " + std::to_string(index));
    o["tag"] = "Sticky" + std::to_string(category);
    Vec3 scale = size;
    // Cubes, spheres and cylinders have their origin at the centre, so they are lifted by half
    // their height: an object 2 high on a plateau at 2 gets y = 3.
    float y = groundY + size.y / 2;
    // Unit colliders are the components' defaults and are left out: a large level reads faster.
    Json collider = {{"type", "BoxCollider"}};
    float top = 0.5f;  // the body's top in its local units
    if (mesh == "sphere") {
        collider = {{"type", "SphereCollider"}};
    } else if (mesh == "cylinder") {
        // The mesh is already 2 high, so the scale is half the wanted height: 1.2 becomes 0.6. The
        // collider is given in the same unscaled units and therefore needs the height of 2 as
        // well.
        scale.y = size.y / 2;
        collider["size"] = vec(Vec3(1, 2, 1));
        top = 1;
    } else if (mesh == "cone") {
        // The cone's origin is at its base, so it goes directly on the ground. A unit box is
        // centred on the origin, and its collider has to be moved up by 0.5 to enclose the cone.
        y = groundY;
        collider["center"] = vec(Vec3(0, 0.5f, 0));
    }
    o["position"] = vec(Vec3(at.x, y, at.z));
    o["rotation"] = vec(Vec3(0, yaw, 0));
    o["scale"] = vec(scale);
    Json& comps = o["components"];
    comps.push_back(meshRenderer(mesh, color));
    comps.push_back(collider);
    // Decorations are children without colliders: the object's one collider is what the ball
    // switches and absorbs.
    auto decoration = [&](const char* name, const char* m, Vec3 pos, Vec3 sc, Color c) {
        Json d = object(name);
        d["position"] = vec(pos);
        d["scale"] = vec(sc);
        d["components"].push_back(meshRenderer(m, c));
        o["children"].push_back(d);
    };
    // Positions and sizes below are in the body's local units and stretch with its scale. On a
    // cylinder one local unit of y is half the body's height, on the other centred meshes the
    // whole height.
    switch (s.extra) {
        case Shape::Cabin:
            // 0.6 high and centred 0.3 above the top, so its underside rests exactly on the body.
            // On a body 0.9 high that makes a cabin of 0.54.
            decoration("Cabin", "cube", {-0.15f, top + 0.3f, 0}, {0.5f, 0.6f, 0.9f}, Color{0.75f, 0.85f, 0.95f, 1});
            break;
        case Shape::Roof:
            // The cone's base is its origin, so placing it at top is enough. The cylinder's
            // smaller y factor allows for its doubled units: 0.35 on a body 5 high is 0.875, while
            // 0.6 on a box 3 high is 1.8.
            decoration("Roof", "cone", {0, top, 0}, mesh == "cylinder" ? Vec3(1.1f, 0.35f, 1.1f) : Vec3(1.3f, 0.6f, 1.3f),
                       Color{0.7f, 0.25f, 0.2f, 1});
            break;
        case Shape::Crown:
            // The trunk ends at local y = 1, so a cone from 0.35 to 1.25 hides its upper third and
            // rises a little above it. At 4.5 times the trunk's width, a trunk of 0.5 carries a
            // crown 2.25 wide.
            decoration("Crown", "cone", {0, 0.35f, 0}, {4.5f, 0.9f, 4.5f}, Color{0.2f, 0.5f, 0.22f, 1});
            break;
        case Shape::Stripe:
            // A flattened sphere slightly wider than the body. It breaks through the surface only
            // near the equator, where it shows as a thin band; at exactly the body's width the two
            // surfaces would meet there.
            decoration("Stripe", "sphere", {0, 0, 0}, {1.02f, 0.3f, 1.02f}, Color{0.92f, 0.92f, 0.9f, 1});
            break;
        case Shape::None:
            break;
    }
    return o;
}

// --- the steps of a level ------------------------------------------------------------------

Json sun() {
    Json light = object("Sun");
    light["rotation"] = vec(Vec3(50, -30, 0));
    light["components"].push_back({{"type", "Light"},
                                   {"color", color(Color(1, 0.97f, 0.9f, 1))},
                                   {"intensity", 1.0},
                                   {"ambient", color(Color{0.42f, 0.45f, 0.52f, 1})},
                                   {"shadows", true}});
    return light;
}

Json mainCamera(const Preset& p) {
    Json cam = object("Main Camera");
    cam["tag"] = "MainCamera";
    cam["position"] = vec(p.ballStart + Vec3(-5, 5, 0));
    cam["components"].push_back({{"type", "Camera"},
                                 {"fieldOfView", 60},
                                 {"nearClip", 0.1},
                                 {"farClip", 400},
                                 {"skyTop", color(p.skyTop)},
                                 {"skyHorizon", color(p.skyHorizon)},
                                 {"seeThrough", "Ball"}});
    cam["components"].push_back({{"type", "CameraController"}, {"ball", "Ball"}});
    return cam;
}

// Ground, plateau tops and ramps all come from here, so they share the Ground tag. The cube is
// unit sized, so scale is the full extent of the box and position its centre.
Json groundBox(const std::string& name, Vec3 position, Vec3 scale, Color c) {
    Json o = object(name);
    o["tag"] = "Ground";
    o["position"] = vec(position);
    o["scale"] = vec(scale);
    o["components"].push_back(meshRenderer("cube", c));
    o["components"].push_back({{"type", "BoxCollider"}, {"size", vec(Vec3(1, 1, 1))}});
    return o;
}

// A plateau with four ramps, one per side. The group is unscaled: the top's scale must not
// reach the ramps beside it.
Json plateau(const Preset& p, const Plateau& pl, int n) {
    Json group = object("Plateau " + std::to_string(n));
    // Centred at half its height, so the box stands on y = 0 and its upper face lies at the height
    // that groundHeight() reports.
    group["children"].push_back(groundBox("Top", Vec3(pl.center.x, pl.height / 2, pl.center.z),
                                          Vec3(2 * pl.halfX, pl.height, 2 * pl.halfZ), shade(p.ground, 0.92f)));
    // The slope is the hypotenuse over run and height. A plateau 2 high has a run of 8, a slope
    // length of about 8.25 and an angle of about 14 degrees.
    const float run = pl.height * kRampRunPerHeight, len = std::sqrt(run * run + pl.height * pl.height);
    const float angle = std::atan2(pl.height, run);
    struct Side {
        float dx, dz, yaw, width;
    };
    // dx and dz point away from the plateau, yaw turns the ramp's local x axis that way, and width
    // is the length of the side it leans on. A ramp towards x therefore takes the plateau's z
    // extent.
    const Side sides[] = {
        {1, 0, 0, pl.halfZ * 2}, {-1, 0, 180, pl.halfZ * 2}, {0, 1, -90, pl.halfX * 2}, {0, -1, 90, pl.halfX * 2}};
    int r = 0;
    for (const Side& s : sides) {
        // Horizontal distance from the plateau's centre to the middle of the slope: half width 14
        // and run 8 give 18.
        float off = (s.dx != 0 ? pl.halfX : pl.halfZ) + run / 2;
        // A solid wedge reaching down into the ground, not a thin slab: a ball must not roll
        // in underneath from the side and get stuck there. Its top face is the slope.
        const float thick = 2 * pl.height + 1;
        // The slope's outward normal. The box is placed by its centre, so going back half the
        // thickness along this normal from the middle of the slope puts its upper face exactly on
        // the slope, whatever the thickness.
        Vec3 normal(s.dx * std::sin(angle), std::cos(angle), s.dz * std::sin(angle));
        Vec3 topMiddle(pl.center.x + s.dx * off, pl.height / 2, pl.center.z + s.dz * off);
        Json ramp = groundBox("Ramp " + std::to_string(n) + "-" + std::to_string(++r), topMiddle - normal * (thick / 2),
                              Vec3(len, thick, s.width), shade(p.ground, 0.96f));
        // The ramp's local +x points away from the plateau: its inner end is the high one.
        ramp["rotation"] = vec(Vec3(0, s.yaw, -angle * 57.29578f));
        group["children"].push_back(ramp);
    }
    return group;
}

// i must be 0 to 3: the first two walls run along x, the others along z, and even numbers take the
// positive side.
Json borderWall(const Preset& p, int i) {
    static const char* names[] = {"Border North", "Border South", "Border East", "Border West"};
    const float height = 3;
    bool ns = i < 2;
    float sign = (i % 2 == 0) ? 1.f : -1.f;
    Json wall = object(names[i]);
    // Each wall is 1 thick and centred half a unit outside the ground, so its inner face is flush
    // with the edge. With half 80 it occupies 80 to 81, and the length of 162 lets the walls meet
    // at the corners without a gap.
    wall["position"] = vec(ns ? Vec3(0, height / 2, sign * (p.half + 0.5f)) : Vec3(sign * (p.half + 0.5f), height / 2, 0));
    wall["scale"] = vec(ns ? Vec3(2 * p.half + 2, height, 1) : Vec3(1, height, 2 * p.half + 2));
    wall["components"].push_back(meshRenderer("cube", p.border));
    wall["components"].push_back({{"type", "BoxCollider"}, {"size", vec(Vec3(1, 1, 1))}});
    return wall;
}

void addGround(const Preset& p, Json& level) {
    // A box 1 thick centred at -0.5 has its upper face at y = 0, the height groundHeight() returns
    // away from the plateaus.
    level["children"].push_back(groundBox("Ground", Vec3(0, -0.5f, 0), Vec3(2 * p.half, 1, 2 * p.half), p.ground));
    int n = 0;
    for (const Plateau& pl : p.plateaus) level["children"].push_back(plateau(p, pl, ++n));
    for (int i = 0; i < 4; ++i) level["children"].push_back(borderWall(p, i));
}

// One category group: rings around the start, a little denser near it.
Json categoryGroup(const Preset& p, int k, Random& rng, Occupancy& occ) {
    const Category& cat = p.categories[k];
    const int triesPerObject = 60;
    // The ball's component refers to these groups as Level/Category1 to Level/Category5, so the
    // names here and there have to change together.
    Json group = object("Category" + std::to_string(k + 1));
    int placed = 0, tries = 0;
    // Random placement may never fit everything, so the attempts are capped at 60 per wanted
    // object. A group that falls short is reported on stderr and the level is still produced.
    while (placed < cat.count && tries < cat.count * triesPerObject) {
        ++tries;
        const Shape& s = cat.shapes[static_cast<std::size_t>(rng.range(0, static_cast<int>(cat.shapes.size())))];
        // A single draw sets the width, and t carries the same fraction to height and depth, so
        // the shape keeps its proportions. A Car 2.4 wide lies halfway between 2.2 and 2.6 and
        // becomes 0.85 high and 1.175 deep.
        Vec3 size(rng.range(s.minSize.x, s.maxSize.x), 0, 0);
        // The lower bound on the divisor covers a shape whose smallest and largest widths are
        // equal: t is then 0 instead of a division by zero.
        float t = (size.x - s.minSize.x) / std::max(1e-4f, s.maxSize.x - s.minSize.x);
        size.y = s.minSize.y + t * (s.maxSize.y - s.minSize.y);
        size.z = s.minSize.z + t * (s.maxSize.z - s.minSize.z);
        float a = rng.range(0.0f, 6.2831853f);
        float u = rng.value();
        // The square root makes up for the area growing with the square of the radius: with an
        // inner radius of 0 it spreads objects evenly over the disc, where a plain u would crowd
        // the centre. For radii 8 and 55, u = 0.25 gives 8 + 47 * 0.5 = 31.5.
        float rad = cat.innerRadius + (cat.outerRadius - cat.innerRadius) * std::sqrt(u);
        float x = p.ballStart.x + std::cos(a) * rad, z = p.ballStart.z + std::sin(a) * rad;
        float foot = 0.5f * std::max(size.x, size.z) + 0.15f;
        float edge = p.half - 2 - foot;
        // The rejections come before the spot is reserved and before colour and yaw are drawn.
        // Both this order and the order of the draws are part of the result: moving one changes
        // the layout of existing seeds.
        if (std::abs(x) > edge || std::abs(z) > edge) continue;
        if (onRamp(p, x, z, foot)) continue;
        if (!occ.free(x, z, foot)) continue;
        occ.add(x, z, foot);
        Color c = s.colors[static_cast<std::size_t>(rng.range(0, static_cast<int>(s.colors.size())))];
        float yaw = rng.range(0.0f, 360.0f);
        group["children"].push_back(categoryObject(s, ++placed, size, c, Vec3(x, 0, z), groundHeight(p, x, z), yaw, k + 1));
    }
    if (placed < cat.count)
        std::fprintf(stderr, "glom-author: %s category %d: placed %d of %d objects (no room)\n", p.name.c_str(), k + 1, placed,
                     cat.count);
    return group;
}

// Power-ups placed by hand: on the plateaus and along the way.
Json handPlacedPowerups(const Preset& p) {
    struct Pickup {
        const char* tag;
        Color color;
        Vec3 at;
    };
    std::vector<Pickup> pickups = {
        {"SpeedUp", kYellow, {12, 0, 6}},
        {"DoubleAbsorb", kPurple, {-14, 0, 10}},
        {"SizeUp", kGreen, {6, 0, -16}},
        {"CategoryPowerup", kOrange, {-20, 0, -22}},
        {"SurvivalHalfReduce", kTeal, {24, 0, -4}},
        {"SpeedDown", kDark, {-6, 0, 28}},
        {"SizeDown", kRed, {30, 0, 24}},
    };
    // The loop below adds ballStart to each position, so it is subtracted here to land on the
    // plateau's centre.
    for (const Plateau& pl : p.plateaus)
        pickups.push_back({"SizeUp", kGreen, {pl.center.x - p.ballStart.x, 0, pl.center.z - p.ballStart.z}});
    Json powerups = object("Powerups");
    int n = 0;
    for (const Pickup& pk : pickups) {
        float x = p.ballStart.x + pk.at.x, z = p.ballStart.z + pk.at.z;
        // Positions follow the ball's start, which may lie near a corner, so those beyond the
        // ground or within 3 units of a border are dropped. The number is raised after this test,
        // so the names stay consecutive.
        if (std::abs(x) > p.half - 3 || std::abs(z) > p.half - 3) continue;
        Json o = object(std::string(pk.tag) + " " + std::to_string(++n));
        o["tag"] = pk.tag;
        o["position"] = vec(Vec3(x, groundHeight(p, x, z) + 0.9f, z));
        o["scale"] = vec(Vec3(0.7f, 0.7f, 0.7f));
        o["components"].push_back(meshRenderer("sphere", pk.color));
        o["components"].push_back({{"type", "SphereCollider"}, {"radius", 0.5}, {"isTrigger", true}});
        o["components"].push_back({{"type", "Animator"}, {"motion", "spin"}, {"speed", 1.0}, {"amplitude", 0.2}});
        powerups["children"].push_back(o);
    }
    return powerups;
}

// Connects the ball's script to the rest of the scene by object path. The paths under Ball must
// match the children made in ballObject(), and renaming an object means changing its path here
// too. thresholds[0] belongs to category 2, since category 1 has no threshold.
Json stickyBallComponent(const Preset& p) {
    Json sb = {{"type", "StickyBall"},
               {"winMass", num(p.winMass)},
               {"Movejoystick", "Canvas/GameUI/MoveJoystick"},
               {"Lookjoystick", "Canvas/GameUI/LookJoystick"},
               {"Category2Size", num(p.thresholds[0])},
               {"Category3Size", num(p.thresholds[1])},
               {"Category4Size", num(p.thresholds[2])},
               {"Category5Size", num(p.thresholds[3])},
               {"objectLifetime", num(p.objectLifetime)},
               {"SurvivalSetting", num(p.survivalSetting)},
               {"musicPlayer", "Ball"},
               {"mainCam", "Main Camera"},
               {"StickyObjects", "Ball/StickyObjects"},
               {"sizeUI", "Canvas/GameUI/MassText"},
               {"speedUI", "Canvas/GameUI/SpeedText"},
               {"upgradeUI", "Canvas/GameUI/UpgradeText"},
               {"categoryUI", "Canvas/GameUI/CategoryText"},
               {"upgradeParticle", "Ball/UpgradeParticle"},
               {"completeParticle", "Ball/CompleteParticle"},
               {"pickupSound", "pickup"},
               {"completeLevelUI", "Canvas/LevelComplete"},
               {"gameUI", "Canvas/GameUI"},
               {"gameOverUI", "Canvas/GameOver"},
               {"outline", "outline"},
               {"speedUpUI", "Canvas/GameUI/Powerups/SpeedUp"},
               {"speedDownUI", "Canvas/GameUI/Powerups/SpeedDown"},
               {"doubleAbsorbUI", "Canvas/GameUI/Powerups/DoubleAbsorb"},
               {"categoryPowerupUI", "Canvas/GameUI/Powerups/AllCategories"},
               {"survivalHalfReduceUI", "Canvas/GameUI/Powerups/HalfDrain"}};
    for (int k = 1; k <= 5; ++k) sb["category" + std::to_string(k)] = "Level/Category" + std::to_string(k);
    return sb;
}

Json ballObject(const Preset& p) {
    Json ball = object("Ball");
    ball["tag"] = "StickyBall";
    ball["position"] = vec(p.ballStart);
    ball["components"] = Json::array({
        meshRenderer("sphere", Color(0.9f, 0.3f, 0.45f, 1)),
        {{"type", "SphereCollider"}, {"radius", 0.5}},
        {{"type", "Rigidbody"}, {"mass", 1.0}, {"drag", 0.2}, {"angularDrag", 0.3}},
        // Pick-up sounds play on the ball's source as one-shots; the music has a player of its own.
        {{"type", "AudioSource"}, {"volume", 0.45}},
        stickyBallComponent(p),
        {{"type", "TotalSizeController"}},
        {{"type", "PickupFeedback"}, {"look", "Ball"}, {"puff", "Ball/PickupPuff"}},
        {{"type", "JumpScript"}, {"jumpButton", "Canvas/GameUI/JumpButton"}, {"jumpHeight", 9000}, {"jumpCooldown", 1.5}},
    });
    // An empty child, present because the ball's component refers to it as Ball/StickyObjects.
    ball["children"].push_back(object("StickyObjects"));
    Json up = object("UpgradeParticle");
    // A category unlock is a moment: a big golden burst around the ball.
    up["components"].push_back({{"type", "ParticleSystem"},
                                {"count", 110},
                                {"lifetime", 1.4},
                                {"speed", 6},
                                {"size", 0.4},
                                {"endSize", 0.1},
                                {"radius", 0.6},
                                {"startColor", color(Color(1, 0.9f, 0.3f, 1))},
                                {"endColor", color(Color(1, 0.5f, 0.1f, 0))},
                                {"gravity", 0.3}});
    ball["children"].push_back(up);
    Json done = object("CompleteParticle");
    done["components"].push_back({{"type", "ParticleSystem"},
                                  {"count", 120},
                                  {"lifetime", 2.0},
                                  {"speed", 7},
                                  {"size", 0.35},
                                  {"startColor", color(Color(0.4f, 0.9f, 1, 1))},
                                  {"endColor", color(Color(1, 1, 1, 0))},
                                  {"gravity", 0.5},
                                  {"useUnscaledTime", true},
                                  {"repeat", false}});
    ball["children"].push_back(done);
    Json puff = object("PickupPuff");
    puff["components"].push_back({{"type", "ParticleSystem"},
                                  {"count", 10},
                                  {"lifetime", 0.35},
                                  {"speed", 2.5},
                                  {"size", 0.16},
                                  {"endSize", 0.02},
                                  {"radius", 0.4},
                                  {"startColor", color(Color(1, 1, 1, 0.9f))},
                                  {"endColor", color(Color(1, 0.95f, 0.7f, 0))}});
    ball["children"].push_back(puff);
    return ball;
}

void runParts(LevelContext& base, std::uint64_t seed) {
    for (const PartEntry& part : parts()) {
        // Each part gets a context of its own that refers to the same JSON and occupancy, so it
        // sees what earlier parts added. Only the generator differs: it depends on the seed and
        // the part's name, not on the part's place in the list. The values must follow the order
        // of LevelContext's fields.
        LevelContext ctx{base.preset, base.scene,     base.objects,
                         base.level,  base.ball,      base.canvas,
                         base.flow,   base.occupancy, Random(seed ^ nameHash(part.name))};
        part.fn(ctx);
    }
}

}  // namespace

Json buildLevel(const Preset& p, std::uint64_t seed) {
    Random rng(seed);
    Json scene;
    scene["name"] = p.name;
    scene["objects"] = Json::array();
    Json level = object("Level");
    addGround(p, level);
    Occupancy occ(p.half);
    // Reserves a circle of 1.5 around the start before anything is placed, so no category object
    // appears on top of the ball.
    occ.add(p.ballStart.x, p.ballStart.z, 1.5f);
    // The groups share one generator and one occupancy, smallest things first. Changing the count
    // or shapes of one category therefore also moves the objects of the later ones.
    for (int k = 0; k < 5; ++k) level["children"].push_back(categoryGroup(p, k, rng, occ));
    if (p.handPlacedPowerups) level["children"].push_back(handPlacedPowerups(p));
    // Kept as separate values until the parts have run, because the parts change them through
    // references in the context. Moving them into the scene earlier would leave those references
    // pointing at emptied values.
    Json ball = ballObject(p), canvas = gameCanvas(), flow = levelFlow(p.levelNumber, p.nextLevel);

    // Parts append their own top-level objects after the level's fixed ones.
    Json extra = Json::array();
    LevelContext ctx{p, scene, extra, level, ball, canvas, flow, occ, Random(seed)};
    runParts(ctx, seed);

    Json& objects = scene["objects"];
    objects.push_back(sun());
    objects.push_back(mainCamera(p));
    objects.push_back(std::move(level));
    objects.push_back(std::move(ball));
    objects.push_back(std::move(canvas));
    objects.push_back(std::move(flow));
    objects.push_back(fader());
    for (Json& o : extra) objects.push_back(std::move(o));
    scene["materials"] = takeMaterials();
    return scene;
}

std::string levelPresetNames() {
    std::string names;
    for (const auto& [name, fn] : presets()) names += (names.empty() ? "" : ", ") + name;
    return names;
}

// Returns 2 for wrong arguments, 1 when the file cannot be written and 0 on success. A repeated
// option overrides the earlier one, and a missing --preset is reported as an unknown preset with
// an empty name.
int levelCommand(const std::vector<std::string>& args) {
    std::string preset, out;
    std::uint64_t seed = 1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Advances the loop's own index, so the value is not read as an option on the next round.
        // An option at the very end has no value and throws, which the handler below turns into a
        // message and status 2.
        auto value = [&](const char* flag) -> std::string {
            if (i + 1 >= args.size()) throw std::runtime_error(std::string(flag) + " needs a value");
            return args[++i];
        };
        try {
            if (args[i] == "--preset")
                preset = value("--preset");
            else if (args[i] == "--out")
                out = value("--out");
            else if (args[i] == "--seed")
                seed = std::stoull(value("--seed"));
            else {
                std::fprintf(stderr, "glom-author level: unknown option '%s'\n", args[i].c_str());
                return 2;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glom-author level: %s\n", e.what());
            return 2;
        }
    }
    auto found = presets().find(preset);
    if (found == presets().end()) {
        std::fprintf(stderr, "glom-author level: unknown preset '%s' (expected one of: %s)\n", preset.c_str(),
                     levelPresetNames().c_str());
        return 2;
    }
    if (out.empty()) {
        std::fprintf(stderr, "glom-author level: --out FILE is required\n");
        return 2;
    }
    // The level is built before the output is opened, since opening truncates the file: an
    // exception while building leaves an existing level as it was.
    Json scene = buildLevel(found->second(), seed);
    std::ofstream f(out);
    if (!f) {
        std::fprintf(stderr, "glom-author level: cannot write %s\n", out.c_str());
        return 1;
    }
    // Generated data is regenerated, never edited by hand: compact JSON loads fastest.
    f << scene.dump() << "\n";
    return f.good() ? 0 : 1;
}

}  // namespace glom::author
