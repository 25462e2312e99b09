/*
 * Turns joystick input into pushes on the ball each frame, opens object categories by mass and
 * tests for a win or a loss. The shared state is size and maxSpeed: the trigger and contact
 * handlers and the survival drain change them, and the per-frame checks act on the result. A
 * category is locked while its children's colliders are solid and open once they are triggers,
 * which is what lets onTriggerEnter absorb them. Timed power-ups are routines that apply an effect
 * and wait powerupTime, with their bar's visibility as the running flag. onStart has to come
 * first, since it fetches the body and captures the base gains.
 */
#include "game/ball/sticky_ball.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/physics/physics.h"
#include "engine/render/particles.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/ball/camera_controller.h"
#include "game/common/store_keys.h"
#include "game/flow/game_mode.h"

namespace glom {

// --- set-up and the per-frame flow ------------------------------------------------------------

namespace {
// This constant and categoryLine feed both expectText in onStart and setText in CategoryText.
// Building either string separately in one of those places would let the prepared layout and the
// displayed text drift apart.
const char* const kUpgradeText = "Increased Absorbable Mass";
std::string categoryLine(int category) { return "Category: " + std::to_string(category) + " /5"; }
}  // namespace

void StickyBall::onStart() {
    Store& store = world().store();
    speedLevel = store.getFloat(keys::SpeedLevel, keys::SpeedLevelDefault);
    sizeLevel = store.getFloat(keys::SizeLevel, keys::SizeLevelDefault);

    // Captured before any power-up can run. DoubleAbsorb writes these copies back when it ends, so
    // code that changes a stickyNSize or stickyNSpeed during play must update the matching copy
    // too, or the change is lost.
    sticky1Si = sticky1Size;
    sticky1Sp = sticky1Speed;
    sticky2Si = sticky2Size;
    sticky2Sp = sticky2Speed;
    sticky3Si = sticky3Size;
    sticky3Sp = sticky3Speed;
    sticky4Si = sticky4Size;
    sticky4Sp = sticky4Speed;
    sticky5Si = sticky5Size;
    sticky5Sp = sticky5Speed;

    // The stored bonuses are added to what the level data gave: a sizeLevel of 0.1 lifts a size of
    // 0.5 to 0.6. The labels are refreshed further down so that they show the raised values.
    maxSpeed += speedLevel;
    size += sizeLevel;

    // The flag is static and outlives the scene, so without this reset a run started after a loss
    // would leave onUpdate at its first line.
    GameIsOver = false;
    body = getComponent<Rigidbody>();

    refreshMassText();
    refreshSpeedText();
    // What the unlocks will write, laid out by the renderer now rather than in an unlock's frame.
    if (upgradeUI) upgradeUI->expectText(kUpgradeText);
    if (categoryUI)
        for (int k = 2; k <= 5; ++k) categoryUI->expectText(categoryLine(k));

    // The drain is scheduled by name, so this string has to match the operation registered at the
    // end of the file.
    if (GameMode::isSurvivalMode) invokeRepeating("SurvivalReduce", 3, 1);
}

void StickyBall::onUpdate() {
    if (GameIsOver) return;
    Move();
    UnlockPickupCategory();

    // WinLevel does not set GameIsOver, so the ball keeps updating behind the panel and
    // ResumeLevel can carry on from the same state.
    if (size >= winMass) {
        WinLevel();
        completeParticle->Play();
        log().info("win");
    }
    // Widened before the comparison: the float nearest 0.001 lies just above the double 0.001.
    if (static_cast<double>(size) <= 0.001) {
        // A size-down pick-up can lead here as well as the drain: 0.25 - 0.25 leaves 0. EndGame
        // sets GameIsOver, so the next onUpdate returns early and the loss is handled once.
        EndGame();
        log().info("lose");
    }

    const float dt = world().time().deltaTime;
    for (Image* bar :
         {speedUpUI.get(), speedDownUI.get(), doubleAbsorbUI.get(), categoryPowerupUI.get(), survivalHalfReduceUI.get()})
        drainBar(bar, dt);
}

// Lowers a visible bar by dt / powerupTime, so a full one empties over the same time its routine
// waits: with 30 seconds, a 0.02 second frame takes off about 0.00067. The bar is display only;
// the routine's wait ends the effect, not the fill reaching 0. Null and hidden bars are skipped.
void StickyBall::drainBar(Image* bar, float dt) {
    if (!bar || !bar->object().activeInHierarchy()) return;
    bar->setFillAmount(bar->fillAmount() + (-1.0f / powerupTime) * dt);
}

void StickyBall::UpdateInput() {
    const float dt = world().time().deltaTime;
    // The look stick changes the heading by up to 100 degrees a second, and pushing it to positive
    // values lowers the angle: a full push over 0.02 seconds gives -2 degrees. The same frame
    // gives a full move stick a push of 10.
    x = Lookjoystick->horizontal() * dt * -100.0f;
    z = Movejoystick->vertical() * dt * 500.0f;
    ballx = Movejoystick->horizontal() * dt * 500.0f;
    Movejoystick->object().setActive(true);
    Lookjoystick->object().setActive(true);
    facingAngle += x;
    // The angle is kept in degrees and converted only here. At 0 the vector is (1, 0), along world
    // x; at 90 it is (0, 1), which Move places on world z.
    facingDirectionVector = Vec2(std::cos(facingAngle * kDegToRad), std::sin(facingAngle * kDegToRad));
}

void StickyBall::Move() {
    UpdateInput();
    // Forward push follows the heading built by UpdateInput, while the sideways push below follows
    // the camera's right axis. The two stay perpendicular only as long as the camera faces along
    // the heading.
    body->addForce(Vec3(facingDirectionVector.x, 0, facingDirectionVector.y) * z, ForceMode::Force);
    body->addForce(mainCam->transform().right() * ballx, ForceMode::Force);
    // Clamping shortens the vector and keeps its direction: with a maxSpeed of 5, a velocity of
    // (6, 0, 8) has length 10 and becomes (3, 0, 4).
    body->setVelocity(clampMagnitude(body->velocity(), maxSpeed));
}

// --- texts ------------------------------------------------------------------------------------

std::string StickyBall::massText() const { return "Mass: " + formatFloat(roundTo3(size)) + " /" + formatFloat(winMass); }

std::string StickyBall::speedText() const { return "Speed: " + formatFloat(roundTo3(maxSpeed)); }

// The labels hold plain text and do not follow the fields, so code that changes size, winMass or
// maxSpeed has to call the matching refresh afterwards.
void StickyBall::refreshMassText() { sizeUI->setText(massText()); }
void StickyBall::refreshSpeedText() { speedUI->setText(speedText()); }

// --- absorbing --------------------------------------------------------------------------------

void StickyBall::addScale(float d) {
    Transform& t = transform();
    t.setLocalScale(t.localScale() + Vec3(d, d, d));
}

void StickyBall::cameraStep(float d) { mainCam->AddDistanceFromBall(d); }

// Disables the collider so the carried object cannot be picked up again, then hangs it under
// StickyObjects. Callers change size and maxSpeed first, because the labels are refreshed here.
// Removing the object later is also left to the caller.
void StickyBall::absorb(Collider& other) {
    other.setEnabled(false);
    other.object().setParent(&*StickyObjects, true);
    refreshMassText();
    refreshSpeedText();
}

void StickyBall::playPickupSound() { musicPlayer->playOneShot(pickupSound); }

void StickyBall::onTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    const std::string& tag = o.tag();
    // Objects with these tags are neither absorbed nor used. The pair of colliders is set to
    // ignore each other, and the return keeps them away from the pick-up tables.
    if (tag == "NoBallCollide" || tag == "AIRadius") {
        if (Collider* mine = getComponent<Collider>()) physics(world()).ignoreCollision(other, *mine, true);
        return;
    }
    if (!growFrom(other)) usePowerup(o);
}

// The pick-ups the ball grows from: the test block, the Sticky tags and the easter egg.
bool StickyBall::growFrom(Collider& other) {
    SceneObject& o = other.object();
    const std::string& tag = o.tag();
    // Unlike the Sticky rows, this block plays no sound and has fixed gains that DoubleAbsorb does
    // not touch.
    if (tag == "SizeSpeedTest") {
        addScale(0.5f);
        maxSpeed += 0.25f;
        size += 0.5f;
        cameraStep(0.5f);
        absorb(other);
        world().destroy(o, objectLifetime);
        return true;
    }

    // Speed and mass are pointers to members, not values, so each pick-up reads the gain as it
    // stands at that moment. With the default fields a Sticky3 adds 0.015 to size, and 0.03 while
    // DoubleAbsorb runs. The scale and camera steps are plain numbers and stay the same in both
    // cases.
    struct StickyRow {
        const char* tag;
        float scale;
        float StickyBall::*speed;
        float StickyBall::*mass;
        float camera;
    };
    static const StickyRow rows[] = {
        {"Sticky1", 0.005f, &StickyBall::sticky1Speed, &StickyBall::sticky1Size, 0.01f},
        {"Sticky2", 0.01f, &StickyBall::sticky2Speed, &StickyBall::sticky2Size, 0.02f},
        {"Sticky3", 0.015f, &StickyBall::sticky3Speed, &StickyBall::sticky3Size, 0.03f},
        {"Sticky4", 0.02f, &StickyBall::sticky4Speed, &StickyBall::sticky4Size, 0.04f},
        {"Sticky5", 0.025f, &StickyBall::sticky5Speed, &StickyBall::sticky5Size, 0.05f},
    };
    for (const StickyRow& row : rows) {
        if (tag != row.tag) continue;
        addScale(row.scale);
        maxSpeed += this->*row.speed;
        size += this->*row.mass;
        cameraStep(row.camera);
        absorb(other);
        world().destroy(o, objectLifetime);
        playPickupSound();
        return true;
    }

    // The egg is not scheduled for destruction, so it stays attached to the ball after being
    // absorbed, whereas the other growth pick-ups go after objectLifetime.
    if (tag == "EasterEgg") {
        addScale(0.5f);
        maxSpeed += 0.5f;
        size += 0.5f;
        cameraStep(0.5f);
        absorb(other);
        playPickupSound();
        return true;
    }
    return false;
}

// The power-ups: a timed one logs its line and starts its routine; an instant one changes scale
// and mass by `grow` and the camera distance by `camera` at once, then logs. Either way the
// pick-up goes.
bool StickyBall::usePowerup(SceneObject& o) {
    const std::string& tag = o.tag();
    struct PowerupRow {
        const char* tag;
        const char* logLine;
        Routine (StickyBall::*timed)();  // nullptr for an instant one
        float grow;
        float camera;
    };
    static const PowerupRow powerups[] = {
        {"CategoryPowerup", "Hit powerup", &StickyBall::CategoryPowerup, 0, 0},
        {"DoubleAbsorb", "Hit powerup", &StickyBall::DoubleAbsorb, 0, 0},
        {"SizeDown", "size down powerup", nullptr, -0.25f, -0.2f},
        {"SizeUp", "size up powerup", nullptr, 0.25f, 0.2f},
        {"SpeedDown", "speed down powerup", &StickyBall::SpeedDown, 0, 0},
        {"SpeedUp", "speed up powerup", &StickyBall::SpeedUp, 0, 0},
        {"SurvivalHalfReduce", "survival half reduce powerup", &StickyBall::SurvivalHalfReduce, 0, 0},
    };
    for (const PowerupRow& row : powerups) {
        if (tag != row.tag) continue;
        // The timed pointer selects the branch, so an instant row must leave it null and a timed
        // row needs no grow or camera value. SizeDown, for example, takes 0.25 off each scale axis
        // and off size, and leaves maxSpeed alone.
        if (row.timed) {
            log().info(row.logLine);
            startRoutine((this->*row.timed)());
        } else {
            addScale(row.grow);
            size += row.grow;
            refreshMassText();
            cameraStep(row.camera);
            log().info(row.logLine);
        }
        // The pick-up is used up even when its routine returns at once because the same effect is
        // already running. Destruction comes last, since tag refers to the object's own string.
        world().destroy(o);
        return true;
    }
    return false;
}

void StickyBall::onContactEnter(const Collision& c) {
    // Creatures are met as solid contacts rather than triggers, so the category 3 threshold is
    // tested here directly. The null test must stay first, because the other tests read the
    // object.
    if (!c.object || !c.object->compareTag("People") || size < Category3Size) return;
    SceneObject& creature = *c.object;
    addScale(0.02f);
    // Uses the Sticky3 gain fields, so DoubleAbsorb doubles what a creature gives too.
    maxSpeed += sticky3Speed;
    size += sticky3Size;
    cameraStep(0.04f);
    creature.setParent(&*StickyObjects, true);
    // The creature stops moving and thinking; its behaviour component is found by name so the ball
    // does not depend on the creatures module.
    if (auto* controller = creature.getComponent<CharacterController>()) controller->setDetectCollisions(false);
    if (Component* brain = creature.getComponent("RunAway")) brain->setEnabled(false);
    refreshMassText();
    refreshSpeedText();
    world().destroy(creature, objectLifetime);
    playPickupSound();
}

// --- categories -------------------------------------------------------------------------------

SceneObject* StickyBall::group(int k) const {
    // Valid k is 1 to 5. The default case serves 5, and any other number would land there too; the
    // same holds for unlocked and threshold.
    switch (k) {
        case 1:
            return &*category1;
        case 2:
            return &*category2;
        case 3:
            return &*category3;
        case 4:
            return &*category4;
        default:
            return &*category5;
    }
}

// Returns a reference, so callers set the flag by assigning to the result.
bool& StickyBall::unlocked(int k) {
    switch (k) {
        case 1:
            return category1Unlocked;
        case 2:
            return category2Unlocked;
        case 3:
            return category3Unlocked;
        case 4:
            return category4Unlocked;
        default:
            return category5Unlocked;
    }
}

float StickyBall::threshold(int k) const {
    switch (k) {
        case 1:
            // With a threshold of 0, category 1 opens on the first update for any mass that is not
            // negative.
            return 0;
        case 2:
            return Category2Size;
        case 3:
            return Category3Size;
        case 4:
            return Category4Size;
        default:
            return Category5Size;
    }
}

// Returns category k's cached components, rebuilding them when the group object, its children
// version or its child count differs from what was stored. The array has six slots so that k
// indexes it directly; slot 0 stays unused.
StickyBall::ColliderCache& StickyBall::categoryColliders(int k) {
    ColliderCache& cache = colliderCache_[static_cast<std::size_t>(k)];
    SceneObject* g = group(k);
    if (!cache.valid || cache.group != g || cache.childrenVersion != g->childrenVersion() ||
        cache.children.size() != g->children().size()) {
        const std::vector<SceneObject*>& children = g->children();
        cache.children = children;
        cache.childrenVersion = g->childrenVersion();
        cache.group = g;
        // -1 equals neither 0 nor 1, so the next setCategoryTriggers is forced to make a full pass
        // over the new children.
        cache.applied = -1;
        cache.colliders.clear();
        cache.colliders.reserve(children.size());
        cache.renderers.clear();
        cache.renderers.reserve(children.size());
        for (SceneObject* child : children) {
            // A child without the component still gets an entry, which keeps colliders, renderers
            // and children aligned by index. UnlockPickupCategory relies on that.
            cache.colliders.push_back(child->getComponent<Collider>());
            cache.renderers.push_back(child->getComponent<MeshRenderer>());
        }
        cache.valid = true;
    }
    return cache;
}

void StickyBall::setCategoryTriggers(int k, bool trigger) {
    ColliderCache& cache = categoryColliders(k);
    // Skips the pass only if this flag was the last one applied and no collider's flag has moved
    // since. Testing applied alone would miss a collider switched by other code.
    if (cache.applied == static_cast<int>(trigger) && cache.triggerEpoch == Collider::triggerEpoch()) return;
    for (const Ref<Collider>& ref : cache.colliders)
        if (Collider* c = ref.get(); c && c->isTrigger() != trigger) c->setTrigger(trigger);
    cache.applied = static_cast<int>(trigger);
    // Read after the loop, so that the flips made by this pass do not count as a later change and
    // force another one.
    cache.triggerEpoch = Collider::triggerEpoch();
}

// Opens each locked category whose threshold the mass has reached and keeps the others solid. An
// open category is skipped from then on, so losing mass afterwards does not lock it again;
// CategoryPowerupEnd is what clears flags.
void StickyBall::UnlockPickupCategory() {
    for (int k = 1; k <= 5; ++k) {
        bool& flag = unlocked(k);
        if (flag) continue;
        const float t = threshold(k);
        if (size >= t) {
            flag = true;
            ColliderCache& cache = categoryColliders(k);
            // Taken before the flips, to tell which other caches were up to date until this unlock
            // moved the epoch.
            const std::uint64_t epochBefore = Collider::triggerEpoch();
            // Thousands of objects at once: the handles are read in one loop, whose reads do not
            // wait on each other, then flipped and re-shaded by passes that read ahead.
            const std::size_t n = cache.children.size();
            // Both lists are refilled with nulls to the group's current child count, so no pointer
            // from an earlier unlock remains and slot i belongs to child i.
            flipping_.assign(n, nullptr);
            shading_.assign(n, nullptr);
            for (std::size_t i = 0; i < n; ++i) {
                // A component given to a child after the lookup is found here.
                Collider* c = cache.colliders[i].get();
                if (!c && (c = cache.children[i]->getComponent<Collider>())) cache.colliders[i] = c;
                flipping_[i] = c;
                if (outline.empty()) continue;  // a level without an outline shader keeps its look
                MeshRenderer* r = cache.renderers[i].get();
                if (!r && (r = cache.children[i]->getComponent<MeshRenderer>())) cache.renderers[i] = r;
                shading_[i] = r;
            }
            Collider::setTriggers(flipping_, true);
            MeshRenderer::setShaders(shading_, outline);
            // Only this group's flags moved: the other groups' passes stay as they were, and
            // this one is known to be all triggers.
            for (ColliderCache& other : colliderCache_)
                if (other.group != cache.group && other.triggerEpoch == epochBefore)
                    other.triggerEpoch = Collider::triggerEpoch();
            // Records the result just as setCategoryTriggers would, so a later request for
            // triggers on an unchanged group returns early.
            cache.applied = 1;
            cache.triggerEpoch = Collider::triggerEpoch();
            // Category 1 opens at the start of play, so it gets no announcement.
            if (k >= 2) startRoutine(CategoryText(k));
        }
        if (size < t) {
            flag = false;
            // Repeated each frame while the category is locked, so children added to the group
            // later are made solid as well.
            setCategoryTriggers(k, false);
        }
    }
}

Routine StickyBall::CategoryText(int category) {
    upgradeParticle->Play();
    categoryUI->setText(categoryLine(category));
    upgradeUI->setText(kUpgradeText);
    // Only the upgrade message is cleared after three seconds. The category line stays up, for
    // example "Category: 3 /5", until another unlock replaces it.
    co_await WaitSeconds{3};
    upgradeUI->setText("");
}

// --- win, loss, survival ----------------------------------------------------------------------

void StickyBall::WinLevel() {
    completeLevelUI->setActive(true);
    gameUI->setActive(false);
}

void StickyBall::EndGame() {
    GameIsOver = true;
    gameOverUI->setActive(true);
    gameUI->setActive(false);
}

// With a SurvivalSetting of 2 and the default 0.0025 rates, one call takes 0.005 off size and
// maxSpeed and moves the camera distance by -0.01. SurvivalHalfReduce lowers the rates but not the
// camera step.
void StickyBall::SurvivalReduce() {
    const float s = SurvivalSetting;
    Transform& t = transform();
    t.setLocalScale(t.localScale() - Vec3(sizeReduce, sizeReduce, sizeReduce * s));
    size -= sizeReduce * s;
    maxSpeed -= speedReduce * s;
    mainCam->AddDistanceFromBall(s * -0.005f);
    refreshMassText();
    refreshSpeedText();
}

void StickyBall::ResumeLevel() {
    // The higher target comes before the refresh because the mass text includes it. It also stops
    // the win test from passing again on the next frame at the mass that has just won.
    winMass = 100;
    refreshMassText();
    gameUI->setActive(true);
    completeLevelUI->setActive(false);
}

// --- power-ups --------------------------------------------------------------------------------

namespace {
// The bar's visibility doubles as the flag for a running effect, so hiding or showing a bar from
// elsewhere changes whether a pick-up takes effect. These helpers need the bar to be set, while
// drainBar accepts null.
bool shown(const Ref<Image>& bar) { return bar->object().activeInHierarchy(); }
void show(const Ref<Image>& bar) { bar->object().setActive(true); }
// Every effect's end refills its bar before hiding it, so the next pick-up starts full.
void refillAndHide(const Ref<Image>& bar) {
    bar->setFillAmount(1);
    bar->object().setActive(false);
}
}  // namespace

Routine StickyBall::DoubleAbsorb() {
    if (shown(doubleAbsorbUI)) co_return;
    show(doubleAbsorbUI);
    // Doubles from the saved base rather than the current value, and the end assigns the base
    // back, so no rounding builds up: Sticky5's default mass gain goes 0.025, 0.05, 0.025.
    sticky1Size = 2 * sticky1Si;
    sticky1Speed = 2 * sticky1Sp;
    sticky2Size = 2 * sticky2Si;
    sticky2Speed = 2 * sticky2Sp;
    sticky3Size = 2 * sticky3Si;
    sticky3Speed = 2 * sticky3Sp;
    sticky4Size = 2 * sticky4Si;
    sticky4Speed = 2 * sticky4Sp;
    sticky5Size = 2 * sticky5Si;
    sticky5Speed = 2 * sticky5Sp;
    log().info("double absorb start");
    co_await WaitSeconds{powerupTime};
    refillAndHide(doubleAbsorbUI);
    sticky1Size = sticky1Si;
    sticky1Speed = sticky1Sp;
    sticky2Size = sticky2Si;
    sticky2Speed = sticky2Sp;
    sticky3Size = sticky3Si;
    sticky3Speed = sticky3Sp;
    sticky4Size = sticky4Si;
    sticky4Speed = sticky4Sp;
    sticky5Size = sticky5Si;
    sticky5Speed = sticky5Sp;
    log().info("double absorb end");
}

Routine StickyBall::SpeedUp() {
    if (shown(speedUpUI)) co_return;
    show(speedUpUI);
    // The effect is a factor undone by its inverse, so SpeedUp and SpeedDown can overlap and end
    // in either order. Speed gained meanwhile is scaled back too: 6 becomes 9, absorbing 0.3 makes
    // 9.3, and the end leaves 6.2.
    maxSpeed *= 1.5f;
    log().info("speed up start");
    refreshSpeedText();
    co_await WaitSeconds{powerupTime};
    refillAndHide(speedUpUI);
    maxSpeed /= 1.5f;
    log().info("speed up end");
    refreshSpeedText();
}

Routine StickyBall::SpeedDown() {
    if (shown(speedDownUI)) co_return;
    show(speedDownUI);
    // Mirrors SpeedUp, so a cap of 6 drops to 4 and returns to 6 if nothing else changes it during
    // the wait.
    maxSpeed /= 1.5f;
    log().info("speed down start");
    refreshSpeedText();
    co_await WaitSeconds{powerupTime};
    refillAndHide(speedDownUI);
    maxSpeed *= 1.5f;
    log().info("speed down end");
    refreshSpeedText();
}

Routine StickyBall::SurvivalHalfReduce() {
    reduceSave = sizeReduce;
    if (shown(survivalHalfReduceUI)) co_return;
    show(survivalHalfReduceUI);
    survivalHalfReduceUI->setFillAmount(1);
    // The drain reads these fields on each call, so the halved rates, 0.00125 for the defaults,
    // apply from its next run.
    sizeReduce *= 0.5f;
    speedReduce *= 0.5f;
    log().info("survival half reduce start");
    co_await WaitSeconds{powerupTime};
    refillAndHide(survivalHalfReduceUI);
    sizeReduce = reduceSave;
    speedReduce = reduceSave;
    log().info("survival half reduce end");
}

Routine StickyBall::CategoryPowerup() {
    if (!shown(categoryPowerupUI)) {
        CategoryPowerupStart();
        co_await WaitSeconds{powerupTime};
        CategoryPowerupEnd();
    } else {
        CategoryPowerupEnd();
    }
}

// Opens categories 2 to 5 whatever the mass, skipping empty groups; category 1 needs no help with
// its threshold of 0. Setting the flags matters as much as the triggers: otherwise
// UnlockPickupCategory would make the groups below their thresholds solid again on the next frame.
void StickyBall::CategoryPowerupStart() {
    show(categoryPowerupUI);
    log().info("category powerup start");
    for (int k = 2; k <= 5; ++k) {
        if (group(k)->children().empty()) continue;
        setCategoryTriggers(k, true);
        unlocked(k) = true;
    }
}

// Locks the groups without looking at the mass and leaves it to the next UnlockPickupCategory to
// reopen those that were earned. With thresholds of 1 and 2 and a size of 1.5, category 2 opens
// again with its announcement and category 3 stays solid.
void StickyBall::CategoryPowerupEnd() {
    refillAndHide(categoryPowerupUI);
    log().info("category powerup end");
    for (int k = 2; k <= 5; ++k) {
        if (group(k)->children().empty()) continue;
        setCategoryTriggers(k, false);
        unlocked(k) = false;
    }
}

// --- schema -----------------------------------------------------------------------------------

GLOM_STATIC(StickyBall, GameIsOver);

// Ties names to members for the level data and for calls by name, so renaming a string here breaks
// whatever refers to it. Working state such as the saved base gains, the unlocked flags and
// reduceSave is not listed.
static const TypeRegistration<StickyBall> stickyBallReg("StickyBall", [](auto& t) {
    t.field("facingDirectionVector", &StickyBall::facingDirectionVector);
    t.field("maxSpeed", &StickyBall::maxSpeed);
    t.field("size", &StickyBall::size);
    t.field("winMass", &StickyBall::winMass);
    t.field("Movejoystick", &StickyBall::Movejoystick);
    t.field("Lookjoystick", &StickyBall::Lookjoystick);
    t.field("Category2Size", &StickyBall::Category2Size);
    t.field("Category3Size", &StickyBall::Category3Size);
    t.field("Category4Size", &StickyBall::Category4Size);
    t.field("Category5Size", &StickyBall::Category5Size);
    t.field("objectLifetime", &StickyBall::objectLifetime);
    t.field("SurvivalSetting", &StickyBall::SurvivalSetting);
    t.field("sticky1Size", &StickyBall::sticky1Size);
    t.field("sticky1Speed", &StickyBall::sticky1Speed);
    t.field("sticky2Size", &StickyBall::sticky2Size);
    t.field("sticky2Speed", &StickyBall::sticky2Speed);
    t.field("sticky3Size", &StickyBall::sticky3Size);
    t.field("sticky3Speed", &StickyBall::sticky3Speed);
    t.field("sticky4Size", &StickyBall::sticky4Size);
    t.field("sticky4Speed", &StickyBall::sticky4Speed);
    t.field("sticky5Size", &StickyBall::sticky5Size);
    t.field("sticky5Speed", &StickyBall::sticky5Speed);
    t.field("musicPlayer", &StickyBall::musicPlayer);
    t.field("mainCam", &StickyBall::mainCam);
    t.field("category1", &StickyBall::category1);
    t.field("category2", &StickyBall::category2);
    t.field("category3", &StickyBall::category3);
    t.field("category4", &StickyBall::category4);
    t.field("category5", &StickyBall::category5);
    t.field("StickyObjects", &StickyBall::StickyObjects);
    t.field("sizeUI", &StickyBall::sizeUI);
    t.field("speedUI", &StickyBall::speedUI);
    t.field("upgradeUI", &StickyBall::upgradeUI);
    t.field("categoryUI", &StickyBall::categoryUI);
    t.field("upgradeParticle", &StickyBall::upgradeParticle);
    t.field("completeParticle", &StickyBall::completeParticle);
    t.field("pickupSound", &StickyBall::pickupSound);
    t.field("completeLevelUI", &StickyBall::completeLevelUI);
    t.field("gameUI", &StickyBall::gameUI);
    t.field("gameOverUI", &StickyBall::gameOverUI);
    t.field("outline", &StickyBall::outline);
    t.field("sizeReduce", &StickyBall::sizeReduce);
    t.field("speedReduce", &StickyBall::speedReduce);
    t.field("powerupTime", &StickyBall::powerupTime);
    t.field("speedUpUI", &StickyBall::speedUpUI);
    t.field("speedDownUI", &StickyBall::speedDownUI);
    t.field("doubleAbsorbUI", &StickyBall::doubleAbsorbUI);
    t.field("categoryPowerupUI", &StickyBall::categoryPowerupUI);
    t.field("survivalHalfReduceUI", &StickyBall::survivalHalfReduceUI);
    t.field("speedLevel", &StickyBall::speedLevel);
    t.field("sizeLevel", &StickyBall::sizeLevel);
    t.op("SurvivalReduce", &StickyBall::SurvivalReduce);
    t.op("ResumeLevel", &StickyBall::ResumeLevel);
    t.op("WinLevel", &StickyBall::WinLevel);
    t.op("EndGame", &StickyBall::EndGame);
    t.op("UnlockPickupCategory", &StickyBall::UnlockPickupCategory);
});

}  // namespace glom
