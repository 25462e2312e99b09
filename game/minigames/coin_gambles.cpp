/*
 * Runs two betting games on one stored coin balance. Each press reads the balance from the store,
 * settles the bet in that same call and writes the result back, so the coins field is a copy of
 * the last outcome and not the source for the next bet. HigherOrLowerScript compares a fresh draw
 * with the number on show, then keeps that draw as the next number; its result panel follows from
 * a routine. RandomOf3Script shows its result within the press.
 */
#include "game/minigames/coin_gambles.h"

#include <stdexcept>

#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

namespace {

constexpr std::int32_t kStake = 5;
constexpr std::int32_t kPayout = 8;
// A balance of 4 is refused and 5 is accepted, so paying the stake cannot take the balance below
// 0.
constexpr std::int32_t kLowestBetBalance = kStake - 1;  // a bet needs a balance above this
constexpr const char* kWinText = "You win 8 coins!";
constexpr const char* kLoseText = "You lose 5 coins!";

// 0..98 inclusive.
std::int32_t drawNumber() { return random().range(0, 99); }

// Throws with the object's path when the holder carries no Button, so a wrongly wired scene names
// the object concerned.
Button& buttonOn(const Ref<SceneObject>& holder) {
    auto* b = holder->getComponent<Button>();
    if (!b) throw std::runtime_error(holder->path() + " has no Button");
    return *b;
}

}  // namespace

// --- HigherOrLowerScript -----------------------------------------------------------------------

void HigherOrLowerScript::onStart() {
    HOLnumber = drawNumber();
    HOLnumberVar = drawNumber();
    HOLText->setText("Current Number: " + formatInt(HOLnumber));
}

// The text follows HOLnumber every frame, so changing the number is enough to update the display.
void HigherOrLowerScript::onUpdate() { HOLText->setText("Current Number: " + formatInt(HOLnumber)); }

void HigherOrLowerScript::RandomNumber() { HOLnumberVar = drawNumber(); }

void HigherOrLowerScript::Higher() { bet(true); }

void HigherOrLowerScript::Lower() { bet(false); }

void HigherOrLowerScript::bet(bool higher) {
    // Drawn after the guess is made and before the balance check, so the shown number moves on
    // even when the bet is refused.
    HOLnumberVar = drawNumber();
    Store& store = world().store();
    const std::int32_t balance = store.getInt(keys::Coins, keys::CoinsDefault);
    coins = balance;
    if (balance > kLowestBetBalance) {
        coins = balance - kStake;
        // Both comparisons are strict: with 40 shown and 40 drawn, neither guess is right.
        const bool right = higher ? HOLnumber < HOLnumberVar : HOLnumberVar < HOLnumber;
        if (right) {
            // The stake is paid either way: from 20 coins a win leaves 23 and a loss 15.
            coins = balance - kStake + kPayout;
            beginEndGameDelayWin();
        } else {
            beginEndGameDelayLose();
        }
    }
    // Settled here without waiting for the delayed panel, so leaving during that second does not
    // change the outcome.
    store.setInt(keys::Coins, coins);
    store.save();
    HOLnumber = HOLnumberVar;
}

void HigherOrLowerScript::setGuessButtonsUsable(bool usable) {
    buttonOn(button1).setInteractable(usable);
    buttonOn(button2).setInteractable(usable);
}

// Both buttons stay disabled across the wait, so they cannot start another bet while this result
// is pending.
Routine HigherOrLowerScript::EndGameDelayWin() {
    setGuessButtonsUsable(false);
    co_await WaitSeconds{1};
    endGameUI->setActive(true);
    endGameUIText->setText(kWinText);
    setGuessButtonsUsable(true);
}

Routine HigherOrLowerScript::EndGameDelayLose() {
    setGuessButtonsUsable(false);
    co_await WaitSeconds{1};
    endGameUI->setActive(true);
    endGameUIText->setText(kLoseText);
    setGuessButtonsUsable(true);
}

static const TypeRegistration<HigherOrLowerScript> holReg("HigherOrLowerScript", [](auto& t) {
    t.field("button1", &HigherOrLowerScript::button1);
    t.field("button2", &HigherOrLowerScript::button2);
    t.field("coins", &HigherOrLowerScript::coins);
    t.field("endGameUI", &HigherOrLowerScript::endGameUI);
    t.field("endGameUIText", &HigherOrLowerScript::endGameUIText);
    t.field("HOLnumber", &HigherOrLowerScript::HOLnumber);
    t.field("HOLText", &HigherOrLowerScript::HOLText);
    t.field("HOLnumberVar", &HigherOrLowerScript::HOLnumberVar);
    t.op("Higher", &HigherOrLowerScript::Higher);
    t.op("Lower", &HigherOrLowerScript::Lower);
    t.op("RandomNumber", &HigherOrLowerScript::RandomNumber);
    // The begin wrappers are registered because a Routine has to be handed to startRoutine.
    t.op("EndGameDelayWin", &HigherOrLowerScript::beginEndGameDelayWin);
    t.op("EndGameDelayLose", &HigherOrLowerScript::beginEndGameDelayLose);
});

// --- RandomOf3Script ---------------------------------------------------------------------------

void RandomOf3Script::pick(std::int32_t chosen) {
    Store& store = world().store();
    const std::int32_t balance = store.getInt(keys::Coins, keys::CoinsDefault);
    coins = balance;
    if (balance > kLowestBetBalance) {
        // Drawn after the press, so no button is better than another.
        buttonValue = random().range(1, 4);
        coins = balance - kStake;
        if (buttonValue == chosen) {
            coins = balance - kStake + kPayout;
            endGameUI->setActive(true);
            endGameUIText->setText(kWinText);
        } else {
            endGameUI->setActive(true);
            endGameUIText->setText(kLoseText);
        }
    }
    // Below the stake this writes back the balance just read, or the default if none was stored.
    store.setInt(keys::Coins, coins);
    store.save();
}

static const TypeRegistration<RandomOf3Script> of3Reg("RandomOf3Script", [](auto& t) {
    t.field("button1", &RandomOf3Script::button1);
    t.field("button2", &RandomOf3Script::button2);
    t.field("button3", &RandomOf3Script::button3);
    t.field("coins", &RandomOf3Script::coins);
    t.field("button1bool", &RandomOf3Script::button1bool);
    t.field("button2bool", &RandomOf3Script::button2bool);
    t.field("button3bool", &RandomOf3Script::button3bool);
    t.field("buttonValue", &RandomOf3Script::buttonValue);
    t.field("endGameUI", &RandomOf3Script::endGameUI);
    t.field("endGameUIText", &RandomOf3Script::endGameUIText);
    t.op("A", &RandomOf3Script::A);
    t.op("B", &RandomOf3Script::B);
    t.op("C", &RandomOf3Script::C);
});

}  // namespace glom
