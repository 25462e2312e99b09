// Timed coin investments on the shipped earn-coins screen: who may invest, the stored due-time
// text, maturing strictly after the due time, paying once, three at once, and due times written
// under other cultures or damaged.
#include <optional>

#include "game/minigames/invest_coins.h"
#include "tests/game/minigames/minigame_fixture.h"

namespace glom::minigametest {
namespace {

const std::string kMenu = "Canvas/EarnCoinsMenu/";

struct OfferView {
    const char* button;
    const char* key;
    const char* idle;
    int cost, gain, hours;
};
const OfferView kOffer[3] = {
    {"InvestA", "Invest1Timer", "Invest 1, Gain 5 (1HR)", 1, 5, 1},
    {"InvestB", "Invest2Timer", "Invest 5, Gain 10 (6HR)", 5, 10, 6},
    {"InvestC", "Invest3Timer", "Invest 10, Gain 25 (12HR)", 10, 25, 12},
};

const DateTime kNow{2026, 6, 30, 14, 0, 0};

class Investments : public MiniGameScene {
protected:
    void SetUp() override {
        MiniGameScene::SetUp();
        setCurrentCulture(*findCulture("en-US"));
        clock().set(kNow);
        load("EarnCoins");
        game = &comp<InvestCoinsScript>("Game");
    }
    std::string label(int i) { return text(kMenu + kOffer[i].button + "/Label"); }
    bool usable(int i) { return clickable(kMenu + kOffer[i].button); }
    bool press(int i) { return comp<Button>(kMenu + kOffer[i].button).click(); }
    bool running(int i) { return world.store().has(kOffer[i].key); }
    // Lets the clock run on by this many seconds and the once-a-second check see it.
    void later(long long seconds) {
        clock().advance(static_cast<double>(seconds));
        run(1.0);
    }

    InvestCoinsScript* game = nullptr;
};

TEST_F(Investments, EachOfferNeedsMoreCoinsThanItCostsAndStoresItsDueTimeAsCultureText) {
    struct Case {
        int offer;
        std::int32_t balance;
        bool invests;
        const char* due;  // as stored and shown (en-US)
    };
    const Case cases[] = {
        {0, 1, false, nullptr},  {0, 2, true, "6/30/2026 3:00:00 PM"},
        {1, 5, false, nullptr},  {1, 6, true, "6/30/2026 8:00:00 PM"},
        {2, 10, false, nullptr}, {2, 11, true, "7/1/2026 2:00:00 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offer " << c.offer + 1 << ", balance " << c.balance);
        load("EarnCoins");
        world.store().deleteAll();
        world.store().setInt(keys::Coins, c.balance);
        frames(1);
        ASSERT_TRUE(press(c.offer));
        EXPECT_EQ(running(c.offer), c.invests);
        EXPECT_EQ(usable(c.offer), !c.invests);
        if (!c.invests) {
            EXPECT_EQ(coins(), c.balance);
            EXPECT_EQ(label(c.offer), kOffer[c.offer].idle);
            continue;
        }
        EXPECT_EQ(coins(), c.balance - kOffer[c.offer].cost);
        EXPECT_EQ(world.store().getString(kOffer[c.offer].key), c.due);
        EXPECT_EQ(label(c.offer), std::string("Collected at ") + c.due);
        EXPECT_TRUE(world.store().dirty()) << "an investment is not saved by itself";
        later(0);
        EXPECT_EQ(label(c.offer), std::string("Collected at ") + c.due);
        EXPECT_FALSE(usable(c.offer));
    }
}

TEST_F(Investments, ADueTimeEqualToNowHasNotMaturedAndTheGainIsPaidOnceAfterIt) {
    world.store().setInt(keys::Coins, 2);
    ASSERT_TRUE(press(0));
    EXPECT_EQ(coins(), 1);
    later(3600);  // now is the due time to the second
    EXPECT_TRUE(running(0));
    EXPECT_FALSE(usable(0));
    EXPECT_EQ(coins(), 1);
    later(1);
    EXPECT_FALSE(running(0));
    EXPECT_TRUE(usable(0));
    EXPECT_EQ(coins(), 6);
    EXPECT_EQ(label(0), kOffer[0].idle);
    EXPECT_FALSE(world.store().dirty()) << "the payout and the key's removal are saved together";
    later(3600 * 24);
    EXPECT_EQ(coins(), 6);
}

TEST_F(Investments, AllThreeRunAtOnceAndEachPaysOnItsOwn) {
    world.store().setInt(keys::Coins, 20);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(press(i));
    EXPECT_EQ(coins(), 4);
    struct Stage {
        long long after;  // seconds from the start
        std::int32_t coins;
        bool running[3];
    };
    const Stage stages[] = {
        {3599, 4, {true, true, true}},
        {3601, 9, {false, true, true}},
        {6 * 3600 + 1, 19, {false, false, true}},
        {12 * 3600, 19, {false, false, true}},
        {12 * 3600 + 1, 44, {false, false, false}},
    };
    long long elapsed = 0;
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.after);
        later(s.after - elapsed);
        elapsed = s.after;
        EXPECT_EQ(coins(), s.coins);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(running(i), s.running[i]) << "offer " << i + 1;
            EXPECT_EQ(usable(i), !s.running[i]);
            if (!s.running[i]) {
                EXPECT_EQ(label(i), kOffer[i].idle);
            }
        }
    }
}

TEST_F(Investments, ARunningOfferTakesNoSecondPayment) {
    world.store().setInt(keys::Coins, 30);
    ASSERT_TRUE(press(2));
    const std::string due = world.store().getString(kOffer[2].key);
    clock().advance(600);
    game->Invest3();  // the console or a press before the first check could reach it
    EXPECT_EQ(coins(), 20);
    EXPECT_EQ(world.store().getString(kOffer[2].key), due);
}

TEST_F(Investments, DueTimesOfOtherCulturesAreReadAndAnUnreadableOneIsPaidOnceWithoutBlockingTheOthers) {
    // Written while the device had another setting; the current one is en-US.
    world.store().setString("Invest1Timer", "30.06.2026 15:00:00");  // de-DE
    world.store().setString("Invest2Timer", "garbage!");
    world.store().setString("Invest3Timer", "2026-06-30T14:30:00");  // ISO
    world.store().setInt(keys::Coins, 0);
    log().takeNew();
    later(0);
    EXPECT_EQ(coins(), 10) << "only the unreadable one is paid";
    EXPECT_TRUE(running(0));
    EXPECT_FALSE(running(1));
    EXPECT_TRUE(running(2));
    EXPECT_EQ(label(0), "Collected at 30.06.2026 15:00:00") << "shown as stored";
    EXPECT_EQ(label(1), kOffer[1].idle);
    EXPECT_EQ(label(2), "Collected at 2026-06-30T14:30:00");
    bool logged = false;
    for (const Log::Line& l : log().takeNew())
        logged |= l.text.find("Invest2Timer") != std::string::npos && l.text.find("garbage!") != std::string::npos;
    EXPECT_TRUE(logged);

    later(1801);  // 14:30:01
    EXPECT_EQ(coins(), 35);
    EXPECT_TRUE(running(0));
    later(1800);  // 15:00:01
    EXPECT_EQ(coins(), 40);
    EXPECT_FALSE(running(0));
    later(60);
    EXPECT_EQ(coins(), 40);
}

TEST(DueTimeText, ReadsEveryKnownCultureTheInvariantFormAndIsoInAFixedOrder) {
    setCurrentCulture(*findCulture("en-GB"));
    struct Case {
        const char* text;
        std::optional<DateTime> want;
    };
    const Case cases[] = {
        {"05/07/2026 14:00:00", DateTime{2026, 7, 5, 14, 0, 0}},  // en-GB, current: day first
        {"7/5/2026 2:00:00 PM", DateTime{2026, 7, 5, 14, 0, 0}},  // en-US
        {"05.07.2026 14:00:00", DateTime{2026, 7, 5, 14, 0, 0}},  // de-DE
        {"2026/07/05 14:00:00", DateTime{2026, 7, 5, 14, 0, 0}},  // ja-JP
        {"2026-07-05T14:00:00", DateTime{2026, 7, 5, 14, 0, 0}},  // ISO
        {"13/31/2026 14:00:00", std::nullopt},                    // no month 31 or 13
        {"", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readDueTime(c.text), c.want);
    }
    // Under the invariant culture (month first) the same day-first text reads as that culture
    // writes it: the current culture is tried first.
    setCurrentCulture(invariantCulture());
    EXPECT_EQ(readDueTime("05/07/2026 14:00:00"), (DateTime{2026, 5, 7, 14, 0, 0}));
    // A day-first text the invariant culture cannot read falls through to en-GB.
    EXPECT_EQ(readDueTime("13/07/2026 14:00:00"), (DateTime{2026, 7, 13, 14, 0, 0}));
    setCurrentCulture(cultureFromEnvironment());
}

}  // namespace
}  // namespace glom::minigametest
