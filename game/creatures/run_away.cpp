/*
 * Drives one creature from the physics step: AIFunctionality measures the distance to the ball,
 * lets MonitorGravity correct the height, then chooses between patrolling, the flight rules, a
 * random walk and standing still. Horizontal motion from each of these choices goes through
 * MoveTowards, which turns the creature and moves its controller. The choice depends on flags kept
 * between steps, such as the flight latch executeBufferState and playerHasBeenSeen, so the order
 * in which they are set and read matters. Nothing acts until Initialize has fetched the controller
 * and set initialGo.
 */
#include "game/creatures/run_away.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "engine/scene/world.h"
#include "game/creatures/ai_spawning.h"

namespace glom {

// Follows the clock of whichever phase is running, so timers set and compared in physics steps
// advance in step time.
double RunAway::now() const {
    const Time& t = world().time();
    return t.inFixedStep ? t.fixedTime : t.time;
}

float RunAway::stepDuration() const { return world().time().deltaTime; }

float RunAway::distanceToTarget() const { return glm::length(transform().position() - target->position()); }

// A CharacterController is itself a Collider and turns up in the same list, hence the cast. The
// first other collider wins; null means there is none.
Collider* RunAway::bodyCollider() const {
    for (Collider* c : object().getComponents<Collider>())
        if (!dynamic_cast<CharacterController*>(c)) return c;
    return nullptr;
}

// --- set-up and the engine's calls --------------------------------------------------------------

void RunAway::onCreate() {
    startRoutine(Initialize());
    camera.clear();
    for (SceneObject* o : world().findAllWithTag("MainCamera")) camera.emplace_back(o);
    targets.clear();
    for (SceneObject* o : world().findAllWithTag("StickyBall")) targets.emplace_back(o);
    // With several tagged objects the first becomes the ball. With none the target is null, and
    // AIFunctionality returns before using it.
    target.reset(targets.empty() ? nullptr : &targets.front()->transform());
    m_Animator = getComponent<Animator>();
}

Routine RunAway::Initialize() {
    // Starting the timer at the present makes the first ground estimate due at the next later
    // step.
    if (estimateElevation && floatHeight > 0) estGravityTimer = static_cast<float>(now());
    characterController = getComponent<CharacterController>();
    initialGo = true;
    // Nothing follows this wait; a co_await is what makes the function a coroutine.
    co_await NextFrame{};
}

void RunAway::onFixedUpdate() {
    if (on && initialGo) AIFunctionality();
}

void RunAway::onLateUpdate() {
    CharacterController* cc = characterController.get();
    if (!cc || !cc->detectCollisions() || camera.empty() || !camera.front()) return;
    // This overwrites the heading left by the physics steps, so the next MoveTowards begins its
    // turn from the direction of the camera.
    transform().lookAt(camera.front()->transform().position());
}

void RunAway::onTriggerEnter(Collider& other) {
    static const char* const kIgnored[] = {"Sticky1",      "CopperCoin", "SilverCoin", "GoldCoin",           "EasterEgg",
                                           "DoubleAbsorb", "SpeedUp",    "SpeedDown",  "SurvivalHalfReduce", "LoseCoins",
                                           "AISpawn"};
    // A listed tag only adds the ignored pair; WalkNewPath below runs for every contact, listed or
    // not.
    for (const char* tag : kIgnored) {
        if (!other.object().compareTag(tag)) continue;
        if (Collider* mine = bodyCollider()) physics(world()).ignoreCollision(other, *mine, true);
    }
    WalkNewPath();
    log().info("Walking new path");
}

// Balances the increment in AISpawning::SpawnCheck.
void RunAway::onDestroy() { AISpawning::currentAIAmount -= 1; }

void RunAway::setRunningFlag(bool value) {
    if (Animator* a = m_Animator.get()) a->setBool("isRunning", value);
    isRunning = value;
}

void RunAway::setAnimatorOn(bool value) {
    if (Animator* a = m_Animator.get()) a->setEnabled(value);
}

// --- the physics step ---------------------------------------------------------------------------

void RunAway::AIFunctionality() {
    if (!target && requireTarget) return;
    // Even a creature that only patrols measures its distance to the ball: with no ball there is
    // nothing to measure, and it stands.
    if (!target) return;
    lastVisTargetPos = target->position();
    // Points from the ball to the creature, so moving along it is fleeing.
    const Vec3 away = transform().position() - lastVisTargetPos;
    const float d = glm::length(away);

    if (d > 50) setAnimatorOn(false);
    if (d > 100) world().destroy(object());

    // go still holds the previous step's answer here, because TargetIsInSight refreshes it further
    // down. A creature with requireTarget false never gets that far and keeps the value it had.
    if (go) MonitorGravity();

    if (!requireTarget) {
        Patrol();
        return;
    }

    if (TargetIsInSight()) {
        setAnimatorOn(true);
        if (!go) return;
        flightRules(away, d);
        // Set after the rules have run, so R2 can react on a later step at the earliest. With
        // attackRange 10 it is set below 10 and used up above 15, a gap that stops it flickering
        // at the edge.
        if (d < attackRange && runAway) smoothAttackRangeBuffer = true;
        return;
    }
    // playerHasBeenSeen stays set, so a creature that has lost sight of a ball still in range
    // stands here. Past this line the ball was either never seen or is beyond moveableRadius.
    if (playerHasBeenSeen && go) return;
    if (useWaypoints)
        Patrol();
    else if (playerHasBeenSeen || !go)
        return;
    else if (moveableRadius == 0 || d < moveableRadius)
        WalkNewPath();
}

// d is the length of away. The rules are tried in order and the first that acts returns, so a step
// makes at most one move. With runAway set, runDistance 25 and runBufferDistance 50, a ball seen
// at 20 sets the latch and the creature runs; it keeps running past 25, and only beyond 50 does
// R4b release the latch. It then wanders until the ball is nearer than 25 again.
void RunAway::flightRules(Vec3 away, float d) {
    // R1
    if (d > attackRange && !runAway && !runTo) {
        // With neither flight flag set, the creature walks away from a distant ball; within
        // attackRange no later rule applies and it stands.
        MoveTowards(away);
        return;
    }
    // R2
    if (d > attackRange + 5 && smoothAttackRangeBuffer) {
        smoothAttackRangeBuffer = false;
        WalkNewPath();
        return;
    }
    // R3
    if (runAway || runTo) {
        if (d > runDistance && !executeBufferState) {
            // monitorRunTo is left by R4b. Clearing it out here allows the latch to be set again
            // on the next approach.
            if (monitorRunTo) {
                monitorRunTo = false;
                setRunningFlag(false);
            }
            if (runAway)
                WalkNewPath();
            else
                MoveTowards(away);
            return;
        }
        if (d < runDistance && !executeBufferState) {
            // Has to precede MoveTowards, which reads the latch to choose runSpeed.
            if (!monitorRunTo) executeBufferState = true;
            // Makes WalkNewPath draw a fresh heading instead of resuming an old one, and keeps
            // MoveTowards from choosing randomSpeed.
            walkInRandomDirection = false;
            if (runAway) {
                MoveTowards(away);
                setRunningFlag(true);
            } else {
                WalkNewPath();
            }
            return;
        }
        if (runAway && executeBufferState && d < runBufferDistance) {
            MoveTowards(away);
            return;
        }
    }
    // R4a
    if (runTo && d > runBufferDistance) {
        // As long as runDistance is below runBufferDistance, only a set latch leads here, because
        // R3 has already returned for a clear one.
        if (runAway) {
            MoveTowards(away);
        } else {
            setRunningFlag(false);
            WalkNewPath();
        }
        return;
    }
    // R4b
    if (executeBufferState && ((runAway && d > runBufferDistance) || (runTo && d < runBufferDistance))) {
        // The release distance depends on the mode: fleeing ends beyond runBufferDistance, runTo
        // inside it. The mark keeps R3 from latching again until the ball has been outside
        // runDistance.
        monitorRunTo = true;
        executeBufferState = false;
        setRunningFlag(false);
        WalkNewPath();
    }
}

bool RunAway::TargetIsInSight() {
    const Vec3 from = transform().position();
    const Vec3 to = target->position();
    const float d = glm::length(to - from);
    // Refreshed before any return, since AIFunctionality needs go even when the ball is out of
    // sight. A moveableRadius of 0 leaves it true at any distance.
    go = !(moveableRadius > 0 && d > moveableRadius);
    if (visualRadius > 0 && d > visualRadius) return false;

    // The creature's own shapes never count: a hit on them moves the start past it.
    Physics& phys = physics(world());
    RaycastHit hit;
    Vec3 start = from;
    bool got = false;
    for (int tries = 0; tries < 4; ++tries) {
        got = phys.linecast(start, to, &hit, characterController.get());
        if (!got || &hit.collider->object() != &object()) break;
        start = hit.point + glm::normalize(to - from) * 0.01f;
        got = false;
    }
    if (!got) {
        setAnimatorOn(false);
        return false;
    }
    SceneObject* first = &hit.collider->object();
    Rigidbody* rb = hit.collider->attachedRigidbody();
    // The collider may sit on another object than the ball's own, so its rigidbody's object is
    // accepted too.
    const bool isBall = &first->transform() == target.get() || (rb && &rb->object().transform() == target.get());
    if (!playerHasBeenSeen && isBall) {
        playerHasBeenSeen = true;
        setAnimatorOn(true);
    }
    return isBall;
}

// --- moving ------------------------------------------------------------------------------------

void RunAway::MoveTowards(Vec3 direction) {
    // The latch outranks a random heading, which outranks plain walking; with the default speeds
    // that gives 1.5, 1 and 1.
    const float speed = executeBufferState ? runSpeed : walkInRandomDirection ? randomSpeed : walkSpeed;
    const Vec3 flat(direction.x, 0, direction.z);
    const float dt = stepDuration();
    Transform& t = transform();
    const float flatLength = glm::length(flat);
    if (flatLength > 0) {
        // A share of the remaining turn: at rotationSpeed 20 a step of 0.02 s covers 0.4 of it.
        // The clamp keeps steps longer than 0.05 s from turning past the goal.
        const float f = std::clamp(rotationSpeed * dt, 0.f, 1.f);
        t.setRotation(glm::slerp(t.rotation(), quatLookRotation(flat, Vec3(0, 1, 0)), f));
    }
    const Vec3 forward = t.forward();
    // Slows the creature until it faces its goal: 60 degrees off gives half speed, 90 or more
    // gives none, so it turns on the spot first. A direction without a horizontal part also gives
    // 0, which avoids dividing by zero.
    const float factor = flatLength > 0 ? std::clamp(glm::dot(forward, flat / flatLength), 0.f, 1.f) : 0.f;
    Vec3 motion = forward * speed * factor;
    // motion is still a velocity here; the step's duration is applied once, in the Move call.
    if (!canFly && floatHeight <= 0) motion.y -= gravity;
    if (CharacterController* cc = characterController.get()) cc->Move(motion * dt);
}

// The call that draws a heading does not move; later calls walk it. A heading drawn at 10 s is
// walked up to and including the first call after 12 s, which clears the flag so that the next
// call draws again.
void RunAway::WalkNewPath() {
    const double t = now();
    if (walkInRandomDirection) {
        MoveTowards(randomDirection);
    } else {
        walkInRandomDirection = true;
        // The range does not affect speed, because MoveTowards divides by the heading's length and
        // takes only its direction.
        const float r = playerHasBeenSeen ? 0.5f : 0.15f;
        const float u = random().range(-r, r);
        const float v = random().range(-r, r);
        randomDirection = Vec3(u, 0, v);
        randomDirectionTimer = static_cast<float>(t);
    }
    if (t - randomDirectionTimer > 2) walkInRandomDirection = false;
}

void RunAway::Patrol() {
    if (pauseWpControl) return;
    // A route that is empty, or whose current waypoint is gone, leaves the creature standing.
    if (wpPatrol < 0 || wpPatrol >= static_cast<int>(waypoints.size()) || !waypoints[wpPatrol]) return;
    const Vec3 p = CurrentPath();
    const Vec3 own = transform().position();
    const float dist = glm::length(own - p);
    MoveTowards(p - own);
    // dist includes height and was measured before this step's move. Adding floatHeight lets a
    // hovering creature arrive at a waypoint on the ground: at height 2 it counts as there within
    // 3.5.
    if (dist > floatHeight + 1.5f) return;
    if (!pauseAtWaypoints) {
        NewPath();
    } else if (!pauseWpControl) {
        // Set before the routine starts, so that Patrol returns at once and cannot start a second
        // pause.
        pauseWpControl = true;
        startRoutine(WaypointPause());
    }
}

// Does no checking itself; Patrol has tested the index and the reference before calling.
Vec3 RunAway::CurrentPath() { return waypoints[wpPatrol]->position(); }

// With reversePatrol and three waypoints the index runs 0, 1, 2, 1, 0, 1, visiting each end once
// per turn. Both turns skip the end just reached, by going to n - 2 at the top and to 1 at the
// bottom. Without reversePatrol it runs 0, 1, 2, 0.
void RunAway::NewPath() {
    const int n = static_cast<int>(waypoints.size());
    if (wpCountdown) {
        if (!reversePatrol) return;
        wpPatrol -= 1;
        if (wpPatrol < 0) {
            wpCountdown = false;
            wpPatrol = 1;
        }
        return;
    }
    wpPatrol += 1;
    if (wpPatrol >= n) {
        if (reversePatrol) {
            wpCountdown = true;
            wpPatrol = n - 2;
        } else {
            wpPatrol = 0;
        }
    }
}

Routine RunAway::WaypointPause() {
    co_await WaitSeconds{random().range(pauseMin, pauseMax)};
    // The creature has stood at the old waypoint until now; the route advances before Patrol is
    // let through again.
    NewPath();
    pauseWpControl = false;
}

// --- vertical motion ---------------------------------------------------------------------------

bool RunAway::groundBelow(float maxDistance, float* h) const {
    RaycastHit hit;
    if (!physics(world()).raycast(transform().position(), Vec3(0, -1, 0), &hit, maxDistance, characterController.get()))
        return false;
    *h = hit.distance;
    // The distance is written only on a hit, so callers test the result before reading it.
    return true;
}

// Picks a vertical speed in one of three ways: from periodic estimates, for a hovering creature
// from a short ray each step, or otherwise from an unlimited ray each step. An estRayTimer of 0 or
// less falls back to the per-step ways.
void RunAway::MonitorGravity() {
    const float dt = stepDuration();
    const float unlimited = std::numeric_limits<float>::infinity();
    float vy = 0;
    float h = 0;
    if (estimateElevation && estRayTimer > 0) {
        if (now() > estGravityTimer) {
            if (groundBelow(unlimited, &h)) {
                // Within half a unit of floatHeight counts as level. At floatHeight 5, ground 4
                // below means rising by 1, and ground 7 below means sinking by 2.
                if (h < floatHeight - 0.5f) {
                    estCheckDirection = 1;
                    estHeight = floatHeight - h;
                } else if (h > floatHeight + 0.5f) {
                    estCheckDirection = 2;
                    estHeight = h - floatHeight;
                } else {
                    estCheckDirection = 3;
                }
            } else if (hoverCase()) {
                estCheckDirection = 2;
                // No ground was found, so there is no distance to work from; twice the height is
                // used until the next estimate.
                estHeight = 2 * floatHeight;
            }
            estGravityTimer = static_cast<float>(now() + estRayTimer);
        }
        if (estCheckDirection == 1) vy = antigravity;
        if (estCheckDirection == 2) vy = hoverCase() ? -gravity : -antigravity;
        // estHeight is the distance still to cover. A rise of 1 at antigravity 2 takes about half
        // a second, after which the value turns negative and the test before the move holds the
        // creature until a new estimate.
        if (estCheckDirection == 1 || estCheckDirection == 2) estHeight -= std::fabs(vy) * dt;
    } else if (hoverCase()) {
        // The ray reaches one unit past the wanted height. At floatHeight 2, no ground within 3
        // means falling at gravity, less than 2 means rising, and anything between holds.
        if (!groundBelow(floatHeight + 1, &h))
            vy = -gravity;
        else if (h < floatHeight)
            vy = antigravity;
    } else if (groundBelow(unlimited, &h)) {
        if (h < floatHeight - 0.5f)
            vy = antigravity;
        else if (h > floatHeight + 0.5f)
            vy = -antigravity;
    }
    if (estimateElevation && estHeight < 0) return;
    // A move by nothing is no move: holding creatures cost no sweep.
    if (vy == 0) return;
    if (CharacterController* cc = characterController.get()) cc->Move(Vec3(0, vy * dt, 0));
}

// --- schema ------------------------------------------------------------------------------------

static const TypeRegistration<RunAway> runAwayReg("RunAway", [](auto& t) {
    t.field("on", &RunAway::on);
    t.field("canFly", &RunAway::canFly);
    t.field("floatHeight", &RunAway::floatHeight);
    t.field("runAway", &RunAway::runAway);
    t.field("runTo", &RunAway::runTo);
    t.field("runDistance", &RunAway::runDistance);
    t.field("runBufferDistance", &RunAway::runBufferDistance);
    t.field("walkSpeed", &RunAway::walkSpeed);
    t.field("runSpeed", &RunAway::runSpeed);
    t.field("randomSpeed", &RunAway::randomSpeed);
    t.field("rotationSpeed", &RunAway::rotationSpeed);
    t.field("visualRadius", &RunAway::visualRadius);
    t.field("moveableRadius", &RunAway::moveableRadius);
    t.field("attackRange", &RunAway::attackRange);
    t.field("useWaypoints", &RunAway::useWaypoints);
    t.field("reversePatrol", &RunAway::reversePatrol);
    t.field("waypoints", &RunAway::waypoints);
    t.field("pauseAtWaypoints", &RunAway::pauseAtWaypoints);
    t.field("pauseMin", &RunAway::pauseMin);
    t.field("pauseMax", &RunAway::pauseMax);
    t.field("estimateElevation", &RunAway::estimateElevation);
    t.field("estRayTimer", &RunAway::estRayTimer);
    t.field("requireTarget", &RunAway::requireTarget);
    // From here on the fields are written by set-up and the steps themselves, except gravity and
    // antigravity, which this code only reads.
    t.field("targets", &RunAway::targets);
    t.field("target", &RunAway::target);
    t.field("isRunning", &RunAway::isRunning);
    t.field("m_Animator", &RunAway::m_Animator);
    t.field("camera", &RunAway::camera);
    t.field("initialGo", &RunAway::initialGo);
    t.field("go", &RunAway::go);
    t.field("lastVisTargetPos", &RunAway::lastVisTargetPos);
    t.field("characterController", &RunAway::characterController);
    t.field("playerHasBeenSeen", &RunAway::playerHasBeenSeen);
    t.field("executeBufferState", &RunAway::executeBufferState);
    t.field("walkInRandomDirection", &RunAway::walkInRandomDirection);
    t.field("randomDirection", &RunAway::randomDirection);
    t.field("randomDirectionTimer", &RunAway::randomDirectionTimer);
    t.field("gravity", &RunAway::gravity);
    t.field("antigravity", &RunAway::antigravity);
    t.field("estHeight", &RunAway::estHeight);
    t.field("estGravityTimer", &RunAway::estGravityTimer);
    t.field("estCheckDirection", &RunAway::estCheckDirection);
    t.field("wpCountdown", &RunAway::wpCountdown);
    t.field("monitorRunTo", &RunAway::monitorRunTo);
    t.field("wpPatrol", &RunAway::wpPatrol);
    t.field("pauseWpControl", &RunAway::pauseWpControl);
    t.field("smoothAttackRangeBuffer", &RunAway::smoothAttackRangeBuffer);
    // The steps with nothing to return, for buttons and the console (a step run outside a
    // physics step takes the frame's time as its duration).
    t.op("AIFunctionality", &RunAway::AIFunctionality);
    t.op("MoveTowards", &RunAway::MoveTowards);
    t.op("WalkNewPath", &RunAway::WalkNewPath);
    t.op("Patrol", &RunAway::Patrol);
    t.op("NewPath", &RunAway::NewPath);
    t.op("MonitorGravity", &RunAway::MonitorGravity);
});

}  // namespace glom
