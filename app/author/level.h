#pragma once
// A level is built in two stages. The level command lays out what every level has (light,
// camera, ground with plateaus and borders, the five category groups, the ball and the in-game
// interface); then every registered level part adds its own subsystem's content (creatures,
// power-ups, coins, music...) from a file of its own, in the order of the parts' keys. Presets
// register themselves too, so a new level is one file.
#include <cstdint>
#include <string>
#include <vector>

#include "app/author/scene_json.h"
#include "engine/core/random.h"

namespace glom::author {

struct Shape {
    const char* name;
    const char* mesh;  // primitive mesh of the body
    Vec3 minSize, maxSize;
    std::vector<Color> colors;
    enum Extra { None, Cabin, Roof, Crown, Stripe } extra = None;
};

struct Category {
    int count;
    float innerRadius, outerRadius;  // ring of the level the group mostly lives in
    std::vector<Shape> shapes;
};

struct Plateau {
    Vec3 center;  // centre of the top face at its height
    float halfX, halfZ, height;
};

struct Preset {
    std::string name;
    float half = 80;  // the ground spans [-half, half] on x and z
    float winMass = 3;
    float thresholds[4] = {0.75f, 1.1f, 1.6f, 2.3f};  // categories 2..5
    float objectLifetime = 900;                       // longer than any run: the clump is the record of the run
    float survivalSetting = 1;
    Color ground{0.42f, 0.66f, 0.33f, 1};
    Color border{0.55f, 0.45f, 0.35f, 1};
    Color skyTop{0.35f, 0.6f, 0.95f, 1}, skyHorizon{0.8f, 0.9f, 1.0f, 1};
    Vec3 ballStart{0, 0.5f, 0};
    std::vector<Plateau> plateaus;
    Category categories[5];
    std::string nextLevel;
    int levelNumber = 1;
    // The music player's playlist, played in this order (clips of assets/audio).
    std::vector<std::string> music = {"Morning Park", "Paper Waltz", "Night Drive"};
    bool handPlacedPowerups = false;  // the power-ups level part spawns them instead
};

// A ramp runs this many times its plateau's height (about 14 degrees).
inline constexpr float kRampRunPerHeight = 4;

float groundHeight(const Preset& p, float x, float z);
// True where a ramp up to a plateau lies (objects there would float or sink).
bool onRamp(const Preset& p, float x, float z, float margin);

// Coarse occupancy so objects do not overlap each other.
class Occupancy {
public:
    explicit Occupancy(float half);
    bool free(float x, float z, float r) const;
    void add(float x, float z, float r);

private:
    static constexpr float kCell = 4, kMaxR = 3.5f;
    struct Disc {
        float x, z, r;
    };
    int cell(float v) const;
    float half_;
    int cells_;
    std::vector<std::vector<Disc>> grid_;
};

// What a level part sees of the level being built. Objects are JSON of the scene format
// (docs/scene-format.md); the paths the parts refer to are "Ball", "Level/...", "Canvas/GameUI/...".
struct LevelContext {
    const Preset& preset;
    Json& scene;    // the whole scene: parts may add sections
    Json& objects;  // top-level objects; parts append their own
    Json& level;    // "Level": ground, plateaus, borders, "Category1".."Category5"
    Json& ball;     // "Ball": parts may add components and children
    Json& canvas;   // "Canvas": the in-game interface, "GameUI" and the panels
    Json& flow;     // the object carrying the panels' components
    Occupancy& occupancy;
    Random rng;  // a generator of the part's own: a new part never changes another's draws

    float groundHeight(float x, float z) const { return author::groundHeight(preset, x, z); }
    bool onRamp(float x, float z, float margin) const { return author::onRamp(preset, x, z, margin); }
    // A free spot of radius r on flat ground at least `margin` inside the borders, or false
    // after `tries` draws.
    bool freeSpot(float r, float margin, Vec3& out, int tries = 200);
};

using LevelPartFn = void (*)(LevelContext&);
using PresetFn = Preset (*)();

// Registers a level part from a static initialiser; parts run in ascending `order`.
struct LevelPartRegistration {
    LevelPartRegistration(int order, const char* name, LevelPartFn fn);
};
// Registers a preset (`glom-author level --preset NAME`) from a static initialiser.
struct PresetRegistration {
    PresetRegistration(const char* name, PresetFn fn);
};

// The shared shape lists of the category groups.
std::vector<Shape> smallThings();
std::vector<Shape> handThings();
std::vector<Shape> personThings();
std::vector<Shape> carThings();
std::vector<Shape> houseThings();

// The whole level of a preset; deterministic for a preset and seed.
Json buildLevel(const Preset& p, std::uint64_t seed);

}  // namespace glom::author
