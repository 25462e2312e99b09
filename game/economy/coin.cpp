/*
 * Keeps the coin balance of a running level in step with the store. At the start the stored
 * balance is read and the placed pick-ups are thinned at random; after that a touched object is
 * handled according to its tag. Whichever branch changes the balance updates the shared count,
 * records the amount for the alert, writes the store, redraws the label and starts a one-second
 * alert routine. The late update then reads the balance back from the store, so a change made only
 * to the shared count is lost within the frame.
 */
#include "game/economy/coin.h"

#include <string>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/physics/physics.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

namespace {

// Each array keeps an object when a draw in [0, 1] is above its bar.
void thinCoins(const std::vector<Ref<SceneObject>>& objects, float bar) {
    for (const Ref<SceneObject>& o : objects) {
        // The comparison is strict and drawn per object: with a bar of 0.9, a draw of 0.93 keeps
        // the object and a draw of exactly 0.9 hides it. The number kept therefore varies from one
        // start to the next.
        const bool keep = random().value() > bar;
        o->setActive(keep);
    }
}

}  // namespace

void Coin::showCount() { Coins->setText(formatInt(coins) + " coins"); }

void Coin::onStart() {
    coins = world().store().getInt(keys::Coins, keys::CoinsDefault);
    showCount();
    thinCoins(coppercoin, 0.5f);
    thinCoins(silvercoin, 0.75f);
    thinCoins(goldcoin, 0.9f);
    thinCoins(coinchest, 0.95f);
}

void Coin::onTriggerEnter(Collider& other) {
    SceneObject& o = other.object();
    // One test per tag: an object takes exactly the branch of the tag it bears.
    if (o.compareTag("CopperCoin")) {
        credit(1, o);
    } else if (o.compareTag("SilverCoin")) {
        credit(2, o);
    } else if (o.compareTag("GoldCoin")) {
        credit(5, o);
    } else if (o.compareTag("CoinChest")) {
        CoinChest();
        // CoinChest() can also be run by name, without a pick-up, so removing the touched chest is
        // left to this branch.
        world().destroy(o);
    } else if (o.compareTag("LoseCoins")) {
        gamble();
        // Hidden, not destroyed: it comes back only when the level is loaded again.
        o.setActive(false);
        // gamble() writes the new balance but does not flush it, so the flush happens here.
        world().store().save();
    }
}

void Coin::credit(std::int32_t value, SceneObject& pickup) {
    coins += value;
    // Set before the alert routine starts, because alertText() reads the amount from this field.
    coinReward = value;
    Store& s = world().store();
    s.setInt(keys::Coins, coins);
    world().destroy(pickup);
    showCount();
    startRoutine(CoinAlertText());
    s.save();
}

// Wins or loses a random amount with even odds. The amount stays positive in both cases and the
// chosen routine supplies the sign. With 3 coins and a losing draw of 7, the store receives -4 and
// the alert reads "-7 coins"; UpdateCoinText() later resets the balance to 0.
void Coin::gamble() {
    // The sign is drawn before the size.
    const float r = random().value();
    const std::int32_t n = random().range(1, 10);
    coinReward = n;
    if (r >= 0.5f) {
        coins += n;
        startRoutine(CoinAlertTextReduce1());
    } else {
        coins -= n;
        startRoutine(CoinAlertTextReduce2());
    }
    world().store().setInt(keys::Coins, coins);
    showCount();
}

void Coin::CoinChest() {
    // Kept apart from coinReward, which the next pick-up overwrites.
    chestCoins = random().range(1, 10);
    coins += chestCoins;
    coinReward = chestCoins;
    Store& s = world().store();
    s.setInt(keys::Coins, coins);
    startRoutine(CoinAlertText());
    showCount();
    s.save();
}

void Coin::UpdateCoinText() {
    Store& s = world().store();
    coins = s.getInt(keys::Coins, keys::CoinsDefault);
    // Drawn before the repair below, so the label of a repaired balance changes to 0 on the next
    // call.
    showCount();
    if (coins < 0) {
        coins = 0;
        s.setInt(keys::Coins, 0);
        s.save();
    }
    log().info("Coin text updated");
}

std::string Coin::alertText(char sign) const { return std::string(1, sign) + formatInt(coinReward) + " coins"; }

Routine Coin::CoinAlertText() {
    log().info("coin alert");
    // The text is built before the wait, so a later change of coinReward does not alter a line
    // already on show.
    CoinAlert->setText(alertText('+'));
    co_await WaitSeconds{1};
    CoinAlert->setText("");
}

Routine Coin::CoinAlertTextReduce1() {
    CoinAlert->setText(alertText('+'));
    co_await WaitSeconds{1};
    CoinAlert->setText("");
}

Routine Coin::CoinAlertTextReduce2() {
    CoinAlert->setText(alertText('-'));
    co_await WaitSeconds{1};
    CoinAlert->setText("");
}

// Scaling by the frame time keeps the speed independent of the frame rate: a frame of 0.02 s turns
// the object by 2 degrees, and a full turn takes 3.6 s.
void CoinRotate::onUpdate() { transform().rotate(Vec3(0, 0, kDegreesPerSecond * world().time().deltaTime)); }

GLOM_STATIC(Coin, coins);

static const TypeRegistration<Coin> coinReg("Coin", [](auto& t) {
    t.field("coinReward", &Coin::coinReward);
    t.field("chestCoins", &Coin::chestCoins);
    t.field("CoinAlert", &Coin::CoinAlert);
    t.field("Coins", &Coin::Coins);
    t.field("coppercoin", &Coin::coppercoin);
    t.field("silvercoin", &Coin::silvercoin);
    t.field("goldcoin", &Coin::goldcoin);
    t.field("coinchest", &Coin::coinchest);
    t.op("CoinChest", &Coin::CoinChest);
    t.op("UpdateCoinText", &Coin::UpdateCoinText);
    // The routine names are bound to the Begin wrappers, because a Routine has to be handed to
    // startRoutine() to run.
    t.op("CoinAlertText", &Coin::BeginCoinAlertText);
    t.op("CoinAlertTextReduce1", &Coin::BeginCoinAlertTextReduce1);
    t.op("CoinAlertTextReduce2", &Coin::BeginCoinAlertTextReduce2);
});

static const TypeRegistration<CoinRotate> coinRotateReg("CoinRotate", [](auto&) {});

}  // namespace glom
