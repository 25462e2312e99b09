#include "game/autopilot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/text.h"
#include "engine/platform/console.h"
#include "engine/platform/launch.h"
#include "engine/ui/widgets.h"
#include "game/ball/sticky_ball.h"

namespace glom {

namespace {

float wrapDegrees(float a) {
    a = std::fmod(a + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}

Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

float footprint(const SceneObject& o) {
    Vec3 s = o.transform().lossyScale();
    return 0.5f * std::max(std::abs(s.x), std::abs(s.z));
}

// Distance from p to the segment a-b, on the ground plane.
float segmentDistance(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab = flat(b - a), ap = flat(p - a);
    float len2 = glm::dot(ab, ab);
    float t = len2 > 1e-6f ? std::clamp(glm::dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(ap - ab * t);
}

}  // namespace

Autopilot& Autopilot::of(World& w) {
    if (auto* a = w.service<Autopilot>()) return *a;
    return w.addService<Autopilot>(w);
}

void Autopilot::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!on)
        if (StickyBall* b = findBall()) {
            if (auto* j = b->Movejoystick.get()) j->release();
            if (auto* j = b->Lookjoystick.get()) j->release();
        }
}

void Autopilot::setReport(std::function<void(const std::string&)> sink, double period) {
    sink_ = std::move(sink);
    period_ = period > 0 ? period : 10;
    nextReport_ = world_.time().time + period_;
}

void Autopilot::sceneLoaded() {
    indexed_ = false;
    entries_.clear();
    cells_.clear();
    ball_.reset();
    target_.reset();
    skipped_.clear();
    chasing_.reset();
    stuckSince_ = wanderUntil_ = -1;
    wonAt_ = lostAt_ = -1;
    nextRetarget_ = 0;
    nextReport_ = world_.time().time + period_;
}

StickyBall* Autopilot::findBall() {
    if (StickyBall* b = ball_.get()) return b;
    for (SceneObject* o : world_.findAllWithTag("StickyBall"))
        if (auto* b = o->getComponent<StickyBall>()) {
            ball_ = b;
            return b;
        }
    return nullptr;
}

int Autopilot::cellOf(double offset, int cells) const {
    double c = std::floor(offset / cell_);
    // Clamped before the cast: a huge or NaN offset has no int (NaN goes to the first cell).
    if (!(c >= 0)) return 0;
    return c >= cells - 1 ? cells - 1 : static_cast<int>(c);
}

void Autopilot::buildIndex(StickyBall& ball) {
    entries_.clear();
    cells_.clear();
    indexed_ = true;
    const Ref<SceneObject>* groups[] = {&ball.category1, &ball.category2, &ball.category3, &ball.category4, &ball.category5};
    Vec2 lo(1e30f, 1e30f), hi(-1e30f, -1e30f);
    // Sized once: grown by doubling, the list of a level's 20,000 pick-ups held up to twice its
    // size for the whole run.
    std::size_t count = 0;
    for (const Ref<SceneObject>* g : groups)
        if (SceneObject* o = g->get()) count += o->children().size();
    entries_.reserve(count);
    for (int k = 0; k < 5; ++k) {
        SceneObject* g = groups[k]->get();
        if (!g) continue;
        for (SceneObject* c : g->children()) {
            Vec3 p = c->transform().position();
            // Moved by code past the scene's checks: no place to head for.
            if (!std::isfinite(p.x) || !std::isfinite(p.z)) continue;
            entries_.push_back({Ref<SceneObject>(c), g, k, p, footprint(*c)});
            lo = glm::min(lo, Vec2(p.x, p.z));
            hi = glm::max(hi, Vec2(p.x, p.z));
        }
    }
    if (entries_.empty()) return;
    gridMin_ = lo;
    // In double: a level's extent can pass what a float difference keeps finite.
    double extent = std::max(static_cast<double>(hi.x) - lo.x, static_cast<double>(hi.y) - lo.y);
    cell_ = static_cast<float>(std::max<double>(kCell, extent / (kMaxCells - 1)));
    gridW_ = cellOf(hi.x - lo.x, kMaxCells) + 1;
    gridH_ = cellOf(hi.y - lo.y, kMaxCells) + 1;
    cells_.resize(static_cast<std::size_t>(gridW_) * static_cast<std::size_t>(gridH_));
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        int cx = cellOf(entries_[i].position.x - lo.x, gridW_), cz = cellOf(entries_[i].position.z - lo.y, gridH_);
        cells_[static_cast<std::size_t>(cz) * static_cast<std::size_t>(gridW_) + static_cast<std::size_t>(cx)].push_back(
            static_cast<int>(i));
    }
}

template <typename F>
void Autopilot::forEachNear(Vec3 p, float r, F&& f) {
    if (cells_.empty()) return;
    int x0 = cellOf(p.x - r - gridMin_.x, gridW_), x1 = cellOf(p.x + r - gridMin_.x, gridW_);
    int z0 = cellOf(p.z - r - gridMin_.y, gridH_), z1 = cellOf(p.z + r - gridMin_.y, gridH_);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            for (int i : cells_[static_cast<std::size_t>(z * gridW_ + x)]) {
                Entry& e = entries_[static_cast<std::size_t>(i)];
                SceneObject* o = e.object.get();
                // Taken by the ball (moved under its holder) or gone: no longer part of the level.
                if (!o || o->parent() != e.group || !o->activeInHierarchy()) continue;
                f(e, *o);
            }
}

bool Autopilot::pathBlocked(Vec3 from, Vec3 to, float ballRadius) const {
    for (const Obstacle& o : obstacles_) {
        // Only what stands between us and the target matters.
        if (glm::length(flat(o.center - from)) > glm::length(flat(to - from)) + o.radius) continue;
        if (segmentDistance(o.center, from, to) < o.radius + ballRadius * 0.9f) return true;
    }
    return false;
}

void Autopilot::chooseTarget(StickyBall& ball, Vec3 ballPos) {
    if (!indexed_) buildIndex(ball);
    const bool unlocked[] = {ball.category1Unlocked, ball.category2Unlocked, ball.category3Unlocked, ball.category4Unlocked,
                             ball.category5Unlocked};
    std::vector<Candidate> cands;
    double now = world_.time().time;
    // Widen the search until a dozen absorbable objects are in reach (or the whole level is).
    for (float r = 16;; r *= 2) {
        cands.clear();
        obstacles_.clear();
        forEachNear(ballPos, r, [&](const Entry& e, SceneObject& o) {
            if (!unlocked[e.category]) {
                obstacles_.push_back({e.position, e.radius});
                return;
            }
            if (skipped(o, now)) return;
            float dist = glm::length(flat(e.position - ballPos));
            if (dist > r) return;
            // Bigger objects are worth more: prefer them a little over equally near small ones.
            cands.push_back({&o, dist - 1.5f * static_cast<float>(e.category)});
        });
        // The whole level is in reach; the bound stays finite whatever the level's extent.
        const float whole =
            std::min(2 * static_cast<float>(std::max(gridW_, gridH_)) * cell_, std::numeric_limits<float>::max() / 4);
        if (cands.size() >= 12 || !(r <= whole)) break;
    }
    // Pick-ups on the way are welcome, the ones that shrink or slow the ball are not.
    for (const char* tag : {"SizeUp", "DoubleAbsorb", "SpeedUp", "CategoryPowerup"})
        for (SceneObject* o : world_.findAllWithTag(tag))
            if (!skipped(*o, now)) cands.push_back({o, glm::length(flat(o->transform().position() - ballPos)) - 2});
    const std::size_t keep = std::min<std::size_t>(cands.size(), 12);
    std::partial_sort(cands.begin(), cands.begin() + static_cast<long>(keep), cands.end(),
                      [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    float ballRadius = 0.5f * std::abs(ball.transform().lossyScale().x);
    target_.reset();
    for (std::size_t i = 0; i < keep; ++i)
        if (!pathBlocked(ballPos, cands[i].object->transform().position(), ballRadius)) {
            target_ = cands[i].object;
            return;
        }
    if (keep > 0) target_ = cands[0].object;  // everything is behind something: go round it
}

void Autopilot::skip(SceneObject& o, double seconds) {
    double now = world_.time().time;
    std::erase_if(skipped_, [now](const Skip& s) { return !s.object.get() || s.until <= now; });
    skipped_.push_back({Ref<SceneObject>(&o), now + seconds});
}

bool Autopilot::skipped(const SceneObject& o, double now) const {
    return std::any_of(skipped_.begin(), skipped_.end(), [&](const Skip& s) { return s.object.get() == &o && s.until > now; });
}

void Autopilot::report(StickyBall& ball) {
    if (!sink_) return;
    double now = world_.time().time;
    if (!won() && ball.size >= ball.winMass) {
        wonAt_ = now;
        sink_(fmt::format("won at {} s: mass {} of {}", formatFloat(static_cast<float>(roundTo3(now))),
                          formatFloat(static_cast<float>(roundTo3(ball.size))), formatFloat(ball.winMass)));
        if (quitOnOutcome_) world_.quit();
    }
    if (!lost() && StickyBall::GameIsOver) {
        lostAt_ = now;
        sink_(fmt::format("lost at {} s", formatFloat(static_cast<float>(roundTo3(now)))));
        if (quitOnOutcome_) world_.quit();
    }
    if (now + 1e-9 < nextReport_) return;
    nextReport_ += period_;
    int cats = ball.category1Unlocked + ball.category2Unlocked + ball.category3Unlocked + ball.category4Unlocked +
               ball.category5Unlocked;
    sink_(fmt::format("t={} s mass={} speed={} categories={}/5", formatFloat(static_cast<float>(roundTo3(now))),
                      formatFloat(static_cast<float>(roundTo3(ball.size))),
                      formatFloat(static_cast<float>(roundTo3(ball.maxSpeed))), cats));
}

void Autopilot::processInput() {
    StickyBall* ball = findBall();
    if (!ball) return;
    if (won() || lost() || sink_) report(*ball);
    if (!enabled_) return;
    Joystick* move = ball->Movejoystick.get();
    Joystick* look = ball->Lookjoystick.get();
    if (!move || !look) return;

    double now = world_.time().time;
    Vec3 pos = ball->transform().position();
    if (now >= nextRetarget_ || !target_.get() || !target_->activeInHierarchy() ||
        (target_->parent() && target_->parent() == ball->StickyObjects.get())) {
        chooseTarget(*ball, pos);
        nextRetarget_ = now + 0.5;
    }

    // Stuck against something for a while: back off, turn away and forget that target for a bit.
    if (now - lastProgress_ >= 0.5) {
        float moved = glm::length(flat(pos - lastPos_));
        if (moved < 0.4f) {
            if (stuckSince_ < 0) stuckSince_ = now;
        } else {
            stuckSince_ = -1;
        }
        lastPos_ = pos;
        lastProgress_ = now;
    }
    if (stuckSince_ >= 0 && now - stuckSince_ > 1.5 && wanderUntil_ < now) {
        wanderUntil_ = now + 1.2;
        wanderTurn_ = (world_.time().frameCount % 2) ? 1.0f : -1.0f;
        if (SceneObject* t = target_.get()) skip(*t, 8);
        target_.reset();
        stuckSince_ = -1;
    }
    if (now < wanderUntil_) {
        look->setValues(wanderTurn_, 0);
        move->setValues(0.6f * wanderTurn_, now < wanderUntil_ - 0.7 ? -0.8f : 0.6f);
        return;
    }

    SceneObject* t = target_.get();
    if (!t) {
        // Nothing to absorb in sight: roam in wide circles.
        look->setValues(0.25f, 0);
        move->setValues(0, 0.7f);
        return;
    }
    Vec3 to = flat(t->transform().position() - pos);
    float distance = glm::length(to);
    if (chasing_.get() != t) {
        chasing_ = t;
        bestDistance_ = distance;
        bestAt_ = now;
    } else if (distance < bestDistance_ - 0.5f) {
        bestDistance_ = distance;
        bestAt_ = now;
    } else if (now - bestAt_ > 6) {
        skip(*t, 20);
        target_.reset();
        chasing_.reset();
        return;
    }
    float desired = std::atan2(to.z, to.x) * 57.29578f;
    float err = wrapDegrees(desired - ball->facingAngle);
    // The turning stick's right lowers the heading angle.
    float turn = std::clamp(-err / 20.0f, -1.0f, 1.0f);
    float forward = std::abs(err) < 50 ? 1.0f : 0.35f;
    // Sideways push against drift: the part of the ball's motion across the heading.
    Vec2 h = ball->facingDirectionVector;
    Vec3 heading(h.x, 0, h.y);
    Vec3 side = glm::cross(Vec3(0, 1, 0), heading);  // the camera's right, in this left-handed world
    float across = glm::dot(glm::normalize(to + Vec3(1e-5f, 0, 0)), side);
    float strafe = std::clamp(across * 1.5f, -1.0f, 1.0f) * (std::abs(err) < 50 ? 1.0f : 0.0f);
    look->setValues(turn, 0);
    move->setValues(strafe, forward);
}

// How runs switch it on: the --autoplay flag and the console command.
namespace {

const StartupHookRegistration autoplayFlag([](World& w, const LaunchOptions& o) {
    if (!o.autoplay) return;
    Autopilot& a = Autopilot::of(w);
    a.setEnabled(true);
    a.setQuitOnOutcome(o.headless);  // a demo ends with its outcome; a window stays to be watched
    a.setReport([](const std::string& line) { log().info("autoplay: " + line); });
});

const ConsoleCommandRegistration autoplayCommand("autoplay", "autoplay on|off", [](Console& c, CommandArgs& args) {
    std::string v = args.word("on or off");
    args.end();
    if (v != "on" && v != "off") throw ConsoleError("expected on or off, not '" + v + "'");
    Autopilot& a = Autopilot::of(c.world());
    a.setEnabled(v == "on");
    // A script watches the outcome in the log, as a demo run does.
    if (v == "on") a.setReport([](const std::string& line) { log().info("autoplay: " + line); });
    return std::string("ok");
});

}  // namespace

}  // namespace glom
