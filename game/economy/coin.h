#pragma once
// Coins: the game's persistent currency. `Coin` sits on the collecting ball of a level (and in
// screens that spend coins, to keep the game-wide mirror fresh): it thins the level's coin
// pick-ups when the level starts, credits the ones the ball touches, shows the count and flashes
// a one-second alert line after every gain or loss. `CoinRotate` spins a pick-up.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class Label;

class Coin : public Component {
public:
    Coin() { setHooks(kHookLateUpdate); }

    // The game-wide count, a mirror of the stored "Coins". Kept across scene loads; the material
    // shop and the rewarded video read it directly.
    static inline std::int32_t coins = 0;

    std::int32_t coinReward = 0;  // what the next alert line shows
    std::int32_t chestCoins = 0;  // what the last chest gave
    Ref<Label> CoinAlert;
    Ref<Label> Coins;
    // Pick-ups thinned at the start, each kept with its own chance (1 in 2, 4, 10 and 20).
    std::vector<Ref<SceneObject>> coppercoin;
    std::vector<Ref<SceneObject>> silvercoin;
    std::vector<Ref<SceneObject>> goldcoin;
    std::vector<Ref<SceneObject>> coinchest;

    void onStart() override;
    // After all other per-frame work, so a loss below zero is shown for the rest of its frame
    // and repaired before the next one.
    void onLateUpdate() override { UpdateCoinText(); }
    void onTriggerEnter(Collider& other) override;

    void CoinChest();
    void UpdateCoinText();

    // The alert line: shown at once, cleared one second later whatever it shows then. Never
    // cancelled; overlapping alerts each clear the line at their own mark.
    Routine CoinAlertText();         // a gain, and the "coin alert" log line
    Routine CoinAlertTextReduce1();  // a gain from the gamble pick-up
    Routine CoinAlertTextReduce2();  // a loss from the gamble pick-up

    // The routines begun by name (console, buttons).
    void BeginCoinAlertText() { startRoutine(CoinAlertText()); }
    void BeginCoinAlertTextReduce1() { startRoutine(CoinAlertTextReduce1()); }
    void BeginCoinAlertTextReduce2() { startRoutine(CoinAlertTextReduce2()); }

private:
    void showCount();
    void credit(std::int32_t value, SceneObject& pickup);
    void gamble();
    std::string alertText(char sign) const;
};

// Turns its object about its own z axis, 100 degrees a second of game time.
class CoinRotate : public Component {
public:
    CoinRotate() { setHooks(kHookUpdate); }

    static constexpr float kDegreesPerSecond = 100;

    void onUpdate() override;
};

}  // namespace glom
