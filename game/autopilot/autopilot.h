#pragma once
// A player for headless runs: it holds the ball's two on-screen joysticks, as a person's thumbs
// would, steering towards the nearest object it can absorb now and around those it cannot.
// It never touches the ball's state directly, so what it achieves the game really allowed.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/scene/world.h"

namespace glom {

class StickyBall;
class SceneObject;

class Autopilot : public Service {
public:
    explicit Autopilot(World& world) : world_(world) {}

    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // Progress lines ("t=30.0 s mass=0.734 speed=5.41 categories=2/5") every `period` seconds of
    // game time, and the outcome line once; nothing when `sink` is empty.
    void setReport(std::function<void(const std::string&)> sink, double period = 10);
    // Ends the run once it is won or lost (demos).
    void setQuitOnOutcome(bool quit) { quitOnOutcome_ = quit; }

    // Outcome of the run so far.
    bool won() const { return wonAt_ >= 0; }
    bool lost() const { return lostAt_ >= 0; }
    double wonAt() const { return wonAt_; }
    double lostAt() const { return lostAt_; }

    void processInput() override;
    void sceneLoaded() override;

    // The autopilot of a world, added on first use.
    static Autopilot& of(World& w);

private:
    struct Candidate {
        SceneObject* object;
        float distance;
    };
    StickyBall* findBall();
    void chooseTarget(StickyBall& ball, Vec3 ballPos);
    bool pathBlocked(Vec3 from, Vec3 to, float ballRadius) const;
    void report(StickyBall& ball);

    World& world_;
    bool enabled_ = false;
    Ref<SceneObject> target_;
    Ref<StickyBall> ball_;
    double nextRetarget_ = 0;
    double lastProgress_ = 0;
    Vec3 lastPos_{0, 0, 0};
    double stuckSince_ = -1;
    double wanderUntil_ = -1;
    float wanderTurn_ = 0;
    // Targets given up on for a while: stuck against them, or no nearer after some seconds (on
    // ground the ball cannot reach, behind a wall).
    struct Skip {
        Ref<SceneObject> object;
        double until;
    };
    void skip(SceneObject& o, double seconds);
    bool skipped(const SceneObject& o, double now) const;
    std::vector<Skip> skipped_;
    Ref<SceneObject> chasing_;
    float bestDistance_ = 0;
    double bestAt_ = 0;

    struct Obstacle {
        Vec3 center;
        float radius;
    };
    std::vector<Obstacle> obstacles_;

    // The level's category objects by place. They stand still until the ball takes them, so
    // their positions are read once; a search then looks at the cells around the ball only.
    struct Entry {
        Ref<SceneObject> object;
        const SceneObject* group;
        int category;  // 0..4
        Vec3 position;
        float radius;
    };
    void buildIndex(StickyBall& ball);
    // The grid cell along one axis of an offset from gridMin_, within 0 .. cells - 1.
    int cellOf(double offset, int cells) const;
    template <typename F>
    void forEachNear(Vec3 p, float r, F&& f);
    std::vector<Entry> entries_;
    std::vector<std::vector<int>> cells_;
    Vec2 gridMin_{0, 0};
    int gridW_ = 0, gridH_ = 0;
    float cell_ = kCell;  // grows with a level's extent, so the grid stays within kMaxCells a side
    bool indexed_ = false;
    static constexpr float kCell = 8;
    static constexpr int kMaxCells = 512;

    std::function<void(const std::string&)> sink_;
    double period_ = 10;
    double nextReport_ = 0;
    double wonAt_ = -1, lostAt_ = -1;
    bool quitOnOutcome_ = false;
};

}  // namespace glom
