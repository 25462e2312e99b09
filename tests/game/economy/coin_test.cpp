// Coins in a level: the pick-ups by tag, the gamble, chests, the count that is repaired after a
// loss below zero, the one-second alert line, the start-of-level thinning and the spin.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/core/text.h"
#include "engine/physics/colliders.h"
#include "game/common/store_keys.h"
#include "game/economy/coin.h"
#include "tests/game/economy/economy_room.h"

namespace glom::economytest {
namespace {

class CoinPlay : public EconomyRoom {
protected:
    void loadRoom(std::int32_t stored = -1000) {
        if (stored != -1000) store().setInt(keys::Coins, stored);
        load("CoinRoom");
        coin = &comp<Coin>("Ball");
    }
    // Brings the pick-up to the ball and runs frames until its overlap has been handled (the
    // pick-up is gone or hidden), ending with the frame in which that happened.
    void touch(const std::string& path) {
        Ref<SceneObject> o(&obj(path));
        o->transform().setPosition(obj("Ball").transform().position());
        for (int k = 0; k < 10 && o && o->activeSelf(); ++k) world.frame(kFrame);
        ASSERT_TRUE(!o || !o->activeSelf()) << path << " was never picked up";
    }
    std::string count() { return text("Canvas/Coins"); }
    std::string alert() { return text("Canvas/Alert"); }

    // The first seed whose next two draws are a gamble of this sign and size.
    static std::uint64_t seedForGamble(bool gain, int amount) {
        for (std::uint64_t seed = 1;; ++seed) {
            Random g(seed);
            const float r = g.value();
            if ((r >= 0.5f) == gain && g.range(1, 10) == amount) return seed;
        }
    }

    Coin* coin = nullptr;
};

TEST_F(CoinPlay, StartShowsTheStoredCountWithoutASingularForm) {
    const struct {
        std::int32_t stored;
        const char* label;
    } cases[] = {{-1000, "0 coins"}, {1, "1 coins"}, {250, "250 coins"}};
    for (const auto& c : cases) {
        store().deleteAll();
        loadRoom(c.stored);
        EXPECT_EQ(count(), c.label) << c.stored;
        EXPECT_EQ(Coin::coins, c.stored == -1000 ? 0 : c.stored);
    }
}

TEST_F(CoinPlay, CoinsCreditTheirValueStoreItAndFlashTheGainForOneSecond) {
    const struct {
        const char* pickup;
        int value;
    } cases[] = {{"Pickups/Copper", 1}, {"Pickups/Silver", 2}, {"Pickups/Gold", 5}};
    for (const auto& c : cases) {
        loadRoom(10);
        log().clear();
        touch(c.pickup);
        EXPECT_EQ(world.find(c.pickup), nullptr) << "a coin is destroyed when picked up";
        EXPECT_EQ(Coin::coins, 10 + c.value);
        EXPECT_EQ(coin->coinReward, c.value);
        EXPECT_EQ(store().getInt(keys::Coins), 10 + c.value);
        EXPECT_FALSE(store().dirty()) << "the pick-up saves the store";
        EXPECT_EQ(count(), std::to_string(10 + c.value) + " coins");
        EXPECT_EQ(alert(), "+" + std::to_string(c.value) + " coins");
        EXPECT_EQ(log().count("coin alert"), 1u);
        advance(0.9);
        EXPECT_EQ(alert(), "+" + std::to_string(c.value) + " coins");
        advance(0.15);
        EXPECT_EQ(alert(), "");
    }
}

TEST_F(CoinPlay, ALossBelowZeroShowsForTheRestOfItsFrameAndIsRepairedAfter) {
    loadRoom(3);
    Ref<SceneObject> lose(&obj("Pickups/Lose"));
    lose->transform().setPosition(obj("Ball").transform().position());
    random().setSeed(seedForGamble(false, 7));
    int frame = 0;
    while (lose->activeSelf() && frame++ < 10) world.frame(kFrame);
    ASSERT_FALSE(lose->activeSelf());
    ASSERT_NE(lose.get(), nullptr) << "the gamble hides its pick-up, it does not destroy it";
    // The frame of the loss: the label still shows what the after-work reload read...
    EXPECT_EQ(alert(), "-7 coins");
    EXPECT_EQ(count(), "-4 coins");
    // ...and the store and the mirror are already repaired, and saved.
    EXPECT_EQ(store().getInt(keys::Coins, 99), 0);
    EXPECT_EQ(Coin::coins, 0);
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(log().count("coin alert"), 0u) << "only the plain gain alert logs";
    world.frame(kFrame);
    EXPECT_EQ(count(), "0 coins");
    EXPECT_EQ(store().getInt(keys::Coins, 99), 0);
}

TEST_F(CoinPlay, TheGambleMovesTheCountByOneToNineEitherWayAboutHalfTheTime) {
    loadRoom(0);
    SceneObject& lose = obj("Pickups/Lose");
    Collider& collider = *lose.getComponent<Collider>();
    std::map<int, int> seen;
    int gains = 0;
    const int n = 2000;
    for (int k = 0; k < n; ++k) {
        const std::int32_t before = Coin::coins;
        lose.setActive(true);
        coin->onTriggerEnter(collider);
        const int moved = Coin::coins - before;
        ASSERT_GE(std::abs(moved), 1);
        ASSERT_LE(std::abs(moved), 9);
        ASSERT_EQ(std::abs(moved), coin->coinReward);
        ASSERT_FALSE(lose.activeSelf());
        ASSERT_EQ(store().getInt(keys::Coins), Coin::coins);
        ASSERT_EQ(alert(), (moved > 0 ? "+" : "-") + std::to_string(coin->coinReward) + " coins");
        ++seen[moved];
        if (moved > 0) ++gains;
    }
    EXPECT_EQ(seen.size(), 18u) << "every size from 1 to 9, both ways";
    EXPECT_NEAR(gains, n / 2, 100);
}

TEST_F(CoinPlay, ChestsGiveOneToNineAndShowTheGain) {
    loadRoom(0);
    log().clear();
    touch("Pickups/Chest");
    EXPECT_EQ(world.find("Pickups/Chest"), nullptr);
    const int first = Coin::coins;
    EXPECT_EQ(coin->chestCoins, first);
    EXPECT_EQ(alert(), "+" + std::to_string(first) + " coins");
    EXPECT_EQ(log().count("coin alert"), 1u);
    EXPECT_FALSE(store().dirty());

    std::map<int, int> seen;
    for (int k = 0; k < 900; ++k) {
        const std::int32_t before = Coin::coins;
        call(*coin, "CoinChest");
        ASSERT_EQ(Coin::coins - before, coin->chestCoins);
        ASSERT_EQ(coin->coinReward, coin->chestCoins);
        ASSERT_EQ(store().getInt(keys::Coins), Coin::coins);
        ++seen[coin->chestCoins];
    }
    ASSERT_EQ(seen.size(), 9u);
    EXPECT_EQ(seen.begin()->first, 1);
    EXPECT_EQ(seen.rbegin()->first, 9);
    EXPECT_EQ(count(), std::to_string(Coin::coins) + " coins");
}

TEST_F(CoinPlay, AnEarlierAlertClearsTheLineAtItsOwnMarkEvenOverALaterOne) {
    loadRoom(0);
    coin->coinReward = 5;
    call(*coin, "CoinAlertText");
    EXPECT_EQ(alert(), "+5 coins");
    advance(0.5);
    coin->coinReward = 2;
    call(*coin, "CoinAlertTextReduce1");
    EXPECT_EQ(alert(), "+2 coins");
    advance(0.55);  // the first alert's second is up
    EXPECT_EQ(alert(), "");
    coin->coinReward = 3;
    call(*coin, "CoinAlertTextReduce2");
    EXPECT_EQ(alert(), "-3 coins");
    advance(0.5);  // the second alert's second is up: it clears the third one early too
    EXPECT_EQ(alert(), "");
    EXPECT_EQ(log().count("coin alert"), 1u);
}

TEST_F(CoinPlay, EveryFrameReloadsTheStoredCountAfterAllOtherWork) {
    loadRoom(5);
    log().clear();
    store().setInt(keys::Coins, 42);  // a writer elsewhere (a coin game, the rewarded video)
    EXPECT_EQ(Coin::coins, 5);
    frames(3);
    EXPECT_EQ(Coin::coins, 42);
    EXPECT_EQ(count(), "42 coins");
    EXPECT_EQ(log().count("Coin text updated"), 3u);
}

// --- the thinning -------------------------------------------------------------------------------

TEST_F(CoinPlay, ThinningDrawsOncePerObjectArrayByArrayWithItsOwnBar) {
    std::vector<SceneObject*> made[4];
    auto fill = [&](int n) {
        coin = &comp<Coin>("Ball");
        std::vector<Ref<SceneObject>>* arrays[] = {&coin->coppercoin, &coin->silvercoin, &coin->goldcoin, &coin->coinchest};
        for (int a = 0; a < 4; ++a)
            for (int k = 0; k < n; ++k) {
                SceneObject& o = world.create("Thin" + std::to_string(a) + "-" + std::to_string(k));
                made[a].push_back(&o);
                arrays[a]->push_back(Ref<SceneObject>(&o));
            }
    };
    // Which objects stay follows the draws in array order, copper first.
    load("CoinRoom", [&] {
        fill(6);
        random().setSeed(77);
    });
    Random g(77);
    const float bars[] = {0.5f, 0.75f, 0.9f, 0.95f};
    for (int a = 0; a < 4; ++a)
        for (SceneObject* o : made[a]) EXPECT_EQ(o->activeSelf(), g.value() > bars[a]) << o->name();

    // Over many objects each array keeps its share: 1 in 2, 4, 10 and 20.
    for (auto& m : made) m.clear();
    load("CoinRoom", [&] { fill(4000); });
    const double shares[] = {0.5, 0.25, 0.1, 0.05};
    for (int a = 0; a < 4; ++a) {
        int kept = 0;
        for (SceneObject* o : made[a]) kept += o->activeSelf() ? 1 : 0;
        EXPECT_NEAR(kept / 4000.0, shares[a], 0.02) << "array " << a;
    }
}

TEST_F(CoinPlay, EmptyArraysThinNothingAndDrawNothing) {
    // The room's arrays are empty: the start draws nothing from the generator.
    load("CoinRoom", [] { random().setSeed(5); });
    Random g(5);
    EXPECT_EQ(random().nextU32(), g.nextU32());
}

// --- the spin -----------------------------------------------------------------------------------

TEST_F(CoinPlay, CoinRotateTurnsAboutItsOwnZAHundredDegreesASecond) {
    loadRoom(0);
    Transform& t = obj("Pickups/Spinner").transform();
    const Vec3 axis = t.forward(), right = t.right();
    advance(1.0);
    // Its own z axis stays put (here it lies along world y: the coin stands on its edge)...
    EXPECT_NEAR(glm::length(t.forward() - axis), 0, 1e-4);
    // ...and its x axis has turned 100 degrees about it.
    const float turned = std::acos(std::clamp(glm::dot(t.right(), right), -1.0f, 1.0f)) * 57.2957795f;
    EXPECT_NEAR(turned, 100, 0.1f);
    world.time().timeScale = 0;
    const Vec3 held = t.right();
    frames(30);
    EXPECT_NEAR(glm::length(t.right() - held), 0, 1e-6) << "a paused game does not spin its coins";
}

}  // namespace
}  // namespace glom::economytest
