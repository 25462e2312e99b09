#pragma once
// The two coin gambles. Both stake 5 coins of the stored balance "Coins" (a bet needs at least
// 5), pay 8 back on a win and store the balance at once, bet or no bet.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class Label;

// Bet whether the next number (0..98) is higher or lower than the one shown; a tie loses. The
// drawn number is shown at once, the result one second later, with both guess buttons greyed
// in between.
class HigherOrLowerScript : public Component {
public:
    HigherOrLowerScript() { setHooks(kHookUpdate); }

    Ref<SceneObject> button1;  // carries a guess button
    Ref<SceneObject> button2;
    std::int32_t coins = 0;
    Ref<SceneObject> endGameUI;
    Ref<Label> endGameUIText;
    std::int32_t HOLnumber = 0;
    Ref<Label> HOLText;
    std::int32_t HOLnumberVar = 0;

    void onStart() override;
    void onUpdate() override;

    void Higher();
    void Lower();
    void RandomNumber();
    Routine EndGameDelayWin();
    Routine EndGameDelayLose();
    // What buttons and the console call to begin the two routines.
    void beginEndGameDelayWin() { startRoutine(EndGameDelayWin()); }
    void beginEndGameDelayLose() { startRoutine(EndGameDelayLose()); }

private:
    void bet(bool higher);
    void setGuessButtonsUsable(bool usable);
};

// Three buttons, one winner drawn after each press: each pick wins one time in three.
class RandomOf3Script : public Component {
public:
    RandomOf3Script() { setHooks(kHookNone); }

    Ref<SceneObject> button1;
    Ref<SceneObject> button2;
    Ref<SceneObject> button3;
    std::int32_t coins = 0;
    bool button1bool = false;
    bool button2bool = false;
    bool button3bool = false;
    std::int32_t buttonValue = 0;  // the winner of the last pick: 1, 2 or 3
    Ref<SceneObject> endGameUI;
    Ref<Label> endGameUIText;

    void A() { pick(1); }
    void B() { pick(2); }
    void C() { pick(3); }

private:
    void pick(std::int32_t chosen);
};

}  // namespace glom
