#pragma once
// The player's ball: its mass (`size`) and speed cap, the joystick input and the pushes, absorbing
// what it rolls into, the five categories of absorbable objects, winning and losing, the survival
// drain and the timed power-ups. Everything here runs on the main thread: the per-frame flow, the
// contact handlers after each physics step, the repeating drain and the delayed routines.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class AudioClip;
class AudioSource;
class CameraController;
class Collider;
class Image;
class Joystick;
class Label;
class MeshRenderer;
class ParticleSystem;
class Rigidbody;
class SceneObject;

class StickyBall : public Component {
public:
    StickyBall() { setHooks(kHookUpdate); }

    // --- fields, in the order the level data lists them ----------------------------------------
    float facingAngle = 0;  // degrees, accumulated without wrapping
    float x = 0;            // heading change this frame, degrees
    float z = 0;            // forward push this frame
    float ballx = 0;        // sideways push this frame
    // (cos, sin) of the heading: first component along world x, second along world z.
    Vec2 facingDirectionVector{0, 0};
    Ref<Rigidbody> body{"body"};

    float maxSpeed = 5;  // cap on the length of the whole velocity, vertical part included
    float size = 0.5f;   // the mass as the game counts it
    float winMass = 4;

    Ref<Joystick> Movejoystick;  // vertical: along the heading; horizontal: sideways
    Ref<Joystick> Lookjoystick;  // horizontal turns the heading

    float Category2Size = 0;
    float Category3Size = 0;
    float Category4Size = 0;
    float Category5Size = 0;

    float objectLifetime = 0;   // seconds an absorbed object rides along before it goes
    float SurvivalSetting = 0;  // multiplier of the survival drain

    float sticky1Size = 0.005f, sticky1Speed = 0.005f;
    float sticky2Size = 0.01f, sticky2Speed = 0.01f;
    float sticky3Size = 0.015f, sticky3Speed = 0.02f;
    float sticky4Size = 0.02f, sticky4Speed = 0.03f;
    float sticky5Size = 0.025f, sticky5Speed = 0.04f;
    // The gains as set-up found them; double absorb doubles from and restores to these.
    float sticky1Si = 0, sticky1Sp = 0;
    float sticky2Si = 0, sticky2Sp = 0;
    float sticky3Si = 0, sticky3Sp = 0;
    float sticky4Si = 0, sticky4Sp = 0;
    float sticky5Si = 0, sticky5Sp = 0;

    Ref<AudioSource> musicPlayer;
    Ref<CameraController> mainCam;

    Ref<SceneObject> category1, category2, category3, category4, category5;
    bool category1Unlocked = false;
    bool category2Unlocked = false;
    bool category3Unlocked = false;
    bool category4Unlocked = false;
    bool category5Unlocked = false;

    Ref<SceneObject> StickyObjects;  // holder of absorbed objects; moves with the ball
    Ref<Label> sizeUI, speedUI;
    Ref<Label> upgradeUI, categoryUI;
    Ref<ParticleSystem> upgradeParticle, completeParticle;
    std::shared_ptr<AudioClip> pickupSound;
    Ref<SceneObject> completeLevelUI, gameUI, gameOverUI;
    std::string outline;  // name of the shader put on unlocked objects' materials

    float sizeReduce = 0.0025f;
    float speedReduce = 0.0025f;
    float reduceSave = 0;
    float powerupTime = 30;

    Ref<Image> speedUpUI, speedDownUI, doubleAbsorbUI, categoryPowerupUI, survivalHalfReduceUI;

    float speedLevel = 0;
    float sizeLevel = 0;

    // The run is lost; cleared by the next set-up. Kept across scene loads.
    static inline bool GameIsOver = false;

    // --- engine calls ---------------------------------------------------------------------------
    void onStart() override;
    void onUpdate() override;
    void onTriggerEnter(Collider& other) override;
    void onContactEnter(const Collision& c) override;

    // --- steps of the per-frame flow ------------------------------------------------------------
    void Move();
    void UpdateInput();
    void UnlockPickupCategory();
    void WinLevel();
    void EndGame();

    // --- operations called by name --------------------------------------------------------------
    void SurvivalReduce();  // the repeating survival drain
    void ResumeLevel();     // the level-complete panel's "play on"

    // --- delayed routines -----------------------------------------------------------------------
    Routine Category2Text() { return CategoryText(2); }
    Routine Category3Text() { return CategoryText(3); }
    Routine Category4Text() { return CategoryText(4); }
    Routine Category5Text() { return CategoryText(5); }
    Routine DoubleAbsorb();
    Routine SpeedUp();
    Routine SpeedDown();
    Routine SurvivalHalfReduce();
    Routine CategoryPowerup();
    void CategoryPowerupStart();
    void CategoryPowerupEnd();

    // The texts as the labels show them.
    std::string massText() const;
    std::string speedText() const;
    void refreshMassText();
    void refreshSpeedText();

private:
    Routine CategoryText(int category);

    // Category k (1..5): its group, flag and threshold.
    SceneObject* group(int k) const;
    bool& unlocked(int k);
    float threshold(int k) const;
    // Sets the trigger flag of every direct child's collider of category k. The colliders (and
    // the renderers an unlock outlines) are looked up once per change of the group's children,
    // and a locked group asked every frame to stay solid costs two compares until a child or some
    // collider's flag changes.
    struct ColliderCache {
        std::vector<SceneObject*> children;
        std::vector<Ref<Collider>> colliders;
        std::vector<Ref<MeshRenderer>> renderers;
        const SceneObject* group = nullptr;  // two categories may name one group
        bool valid = false;
        std::uint64_t childrenVersion = 0;
        std::uint64_t triggerEpoch = 0;  // Collider::triggerEpoch() when `applied` was last made true
        int applied = -1;                // the flag every collider was last set to, -1 none
    };
    std::vector<Collider*> flipping_;  // an unlock's colliders and renderers, reused
    std::vector<MeshRenderer*> shading_;
    void setCategoryTriggers(int k, bool trigger);
    ColliderCache& categoryColliders(int k);

    void addScale(float d);
    void cameraStep(float d);
    void absorb(Collider& other);
    // The trigger steps by kind of pick-up; each returns whether `other` was of its kind.
    bool growFrom(Collider& other);
    bool usePowerup(SceneObject& pickup);
    void playPickupSound();
    void drainBar(Image* bar, float dt);

    std::array<ColliderCache, 6> colliderCache_;
};

}  // namespace glom
