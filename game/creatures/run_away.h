#pragma once
// A creature: a small figure that wanders in random headings, may walk a route of waypoints, and
// flees from the ball once it has seen it. It acts once per physics step (vertical motion, then a
// decision and at most one move along its heading through its character controller) and turns to
// face the main camera after every frame. Every move aimed in relation to the ball is aimed
// straight away from it; the ball decides by itself when it is big enough to absorb a creature.
//
// A creature object carries this component, a character controller, one more collider (a
// trigger capsule in the shipped levels), an animator with the boolean parameter "isRunning" and
// the tag "People". A scene with a creature that lacks one of them is refused at load.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class Animator;
class CharacterController;
class Collider;
class SceneObject;
class Transform;

class RunAway : public Component {
public:
    RunAway() { setHooks(kHookFixedUpdate | kHookLateUpdate); }

    // --- settings -------------------------------------------------------------------------------
    bool on = true;
    bool canFly = false;    // vertical motion by the general case whatever floatHeight is
    float floatHeight = 0;  // height above the ground to keep; widens the waypoint arrival
    bool runAway = false;   // flight mode flags: which distance bands flee, wander or stand
    bool runTo = false;
    float runDistance = 25;        // inner band edge, world units
    float runBufferDistance = 50;  // outer band edge
    float walkSpeed = 1;           // units per second
    float runSpeed = 1.5f;         // while the flight latch is set
    float randomSpeed = 1;         // while a random heading is walked
    float rotationSpeed = 20;      // fraction of the turn per second of physics steps
    float visualRadius = 20;       // farthest sight of the ball; 0 or less: no limit
    float moveableRadius = 200;    // farthest ball distance at which it acts; 0: no limit
    float attackRange = 10;        // near band edge
    bool useWaypoints = false;
    bool reversePatrol = true;  // back and forth instead of a loop
    std::vector<Ref<Transform>> waypoints;
    bool pauseAtWaypoints = false;
    float pauseMin = 1;  // seconds
    float pauseMax = 3;
    bool estimateElevation = false;  // vertical motion by periodic ground estimates
    float estRayTimer = 1;           // seconds between estimates
    bool requireTarget = true;       // false: it only patrols

    // --- set at set-up --------------------------------------------------------------------------
    std::vector<Ref<SceneObject>> targets;  // everything tagged "StickyBall"
    Ref<Transform> target;                  // the first of them: the ball
    bool isRunning = false;                 // mirror of the animator's "isRunning"
    Ref<Animator> m_Animator;
    std::vector<Ref<SceneObject>> camera;  // everything tagged "MainCamera"
    bool initialGo = false;
    bool go = true;  // the ball is within moveableRadius
    Vec3 lastVisTargetPos{0, 0, 0};
    Ref<CharacterController> characterController;
    bool playerHasBeenSeen = false;   // never cleared
    bool executeBufferState = false;  // the flight latch
    bool walkInRandomDirection = false;
    Vec3 randomDirection{0, 0, 0};
    float randomDirectionTimer = 0;
    float gravity = 20;     // fixed: units per second
    float antigravity = 2;  // fixed: units per second
    float estHeight = 0;
    float estGravityTimer = 0;
    int estCheckDirection = 0;  // 0 none yet, 1 rise, 2 sink, 3 hold
    bool wpCountdown = false;
    bool monitorRunTo = false;
    int wpPatrol = 0;
    bool pauseWpControl = false;
    bool smoothAttackRangeBuffer = false;

    // --- engine calls ---------------------------------------------------------------------------
    void onCreate() override;
    void onFixedUpdate() override;
    void onLateUpdate() override;
    void onTriggerEnter(Collider& other) override;
    void onDestroy() override;

    // --- the steps ------------------------------------------------------------------------------
    Routine Initialize();
    void AIFunctionality();
    bool TargetIsInSight();
    void MoveTowards(Vec3 direction);
    void WalkNewPath();
    void Patrol();
    Vec3 CurrentPath();
    void NewPath();
    Routine WaypointPause();
    void MonitorGravity();

    // The collider besides the character controller (the one the trigger handler switches off).
    Collider* bodyCollider() const;

private:
    double now() const;
    float stepDuration() const;
    void flightRules(Vec3 away, float d);
    void setRunningFlag(bool value);
    void setAnimatorOn(bool value);
    // A downward ray from the creature's position; false when nothing is hit.
    bool groundBelow(float maxDistance, float* h) const;
    bool hoverCase() const { return !canFly && floatHeight > 0; }
    float distanceToTarget() const;
};

}  // namespace glom
