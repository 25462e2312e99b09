// The shop: the two bonuses with their rising prices and strict comparison, the material items
// with their bought flags and inclusive comparison, and the wipe of the whole store.
#include <unistd.h>
#include <filesystem>
#include <string>

#include "engine/core/text.h"
#include "game/common/store_keys.h"
#include "game/economy/coin.h"
#include "game/economy/shop.h"
#include "tests/game/economy/economy_room.h"

namespace glom::economytest {
namespace {

// Fixture around ShopRoom, which holds the bonus shop under Canvas and the material items under
// Items. Items are numbered from 1, as in the scene's object names.
class Shop : public EconomyRoom {
protected:
    // Runs `before` ahead of the load, so balances and counts are in the store by the time the
    // start hooks read them. The shop pointer is renewed with each load.
    void open(const std::function<void()>& before = {}) {
        if (before) before();
        load("ShopRoom");
        shop = &comp<ShopSceneButton>("Shop");
    }
    std::string line(const char* name) { return text(std::string("Canvas/") + name); }
    // Returns what Button::click() reports: whether the button ran, not whether anything was
    // bought. A press that is refused for lack of coins still gives true.
    bool click(const std::string& path) { return comp<Button>(path).click(); }
    ShopControlScript& item(int n) { return comp<ShopControlScript>("Items/Item" + std::to_string(n)); }
    Button& buyButton(int n) { return comp<Button>("Items/Item" + std::to_string(n) + "/Buy"); }
    Button& selectButton(int n) { return comp<Button>("Items/Item" + std::to_string(n) + "/Select"); }
    std::string costLine(int n) { return text("Items/Item" + std::to_string(n) + "/Cost"); }

    ShopSceneButton* shop = nullptr;
};

// --- the upgrade shop -----------------------------------------------------------------------------

TEST_F(Shop, ANewPlayerSeesFreeBonusesAndCannotBuyWithNoCoins) {
    open();
    EXPECT_EQ(line("SizeText"), "Starting Size +1 Cost: 0");
    EXPECT_EQ(line("SpeedText"), "Starting Size +1 Cost: 0") << "the speed price carries the mass wording";
    EXPECT_EQ(line("CurrentSize"), "Current Starting Size: 0");
    EXPECT_EQ(line("CurrentSpeed"), "Current Starting Speed: 0");
    EXPECT_EQ(line("CoinText"), "Coins: 0");
    EXPECT_EQ(shop->startingCost, 10);
    for (const char* b : {"Canvas/BuySize", "Canvas/BuySpeed"}) EXPECT_TRUE(click(b));
    // 0 is not more than the price 0.
    for (auto key : {keys::SizeLevel, keys::SpeedLevel, keys::SizeBuy, keys::SpeedBuy, keys::Coins})
        EXPECT_FALSE(store().has(key)) << key;
    EXPECT_EQ(line("SizeText"), "Starting Size +1 Cost: 0");
    EXPECT_EQ(line("CurrentSpeed"), "Current Starting Speed: 0");
}

// Ties a bonus button to its two store keys and its two text lines, so that the same checks can
// run on both bonuses. The text names are relative to Canvas, as line() expects.
struct Bonus {
    const char* button;
    std::string_view level, count;
    const char *price, *current, *currentName;
};
const Bonus kBonuses[] = {
    {"Canvas/BuySize", keys::SizeLevel, keys::SizeBuy, "SizeText", "CurrentSize", "Current Starting Size: "},
    {"Canvas/BuySpeed", keys::SpeedLevel, keys::SpeedBuy, "SpeedText", "CurrentSpeed", "Current Starting Speed: "},
};

// The price is 50 times the number already bought, so it is 0 at first. One coin passes because 1
// > 0, and it is still there afterwards because 0 is deducted. The next price is 50 * 1 = 50.
TEST_F(Shop, TheFirstPurchaseOfEitherBonusIsFreeButNeedsOneCoin) {
    for (const Bonus& b : kBonuses) {
        // Without this the second bonus would start with what the first one left in the store.
        store().deleteAll();
        open([&] { store().setInt(keys::Coins, 1); });
        ASSERT_TRUE(click(b.button));
        EXPECT_EQ(store().getInt(keys::Coins), 1) << b.button;
        EXPECT_FLOAT_EQ(store().getFloat(b.level), 0.05f);
        EXPECT_EQ(store().getInt(b.count), 1);
        EXPECT_FALSE(store().dirty()) << "a purchase saves the store";
        EXPECT_EQ(line(b.price), "Starting Size +1 Cost: 50");
        EXPECT_EQ(line(b.current), std::string(b.currentName) + "0.05");
        EXPECT_EQ(line("CoinText"), "Coins: 1");
    }
}

// With one bonus already bought the price is 50. A balance of 50 fails since 50 > 50 is false,
// while 51 buys, leaves 1 and raises the price to 50 * 2 = 100.
TEST_F(Shop, ABalanceEqualToThePriceIsNotEnoughOneMoreIs) {
    const struct {
        std::int32_t coins;
        bool bought;
        std::int32_t left;
        const char* price;
    } cases[] = {{50, false, 50, "Starting Size +1 Cost: 50"}, {51, true, 1, "Starting Size +1 Cost: 100"}};
    for (const Bonus& b : kBonuses)
        for (const auto& c : cases) {
            store().deleteAll();
            // Count and level are seeded together, as one earlier purchase would have left them.
            open([&] {
                store().setInt(keys::Coins, c.coins);
                store().setInt(b.count, 1);
                store().setFloat(b.level, 0.05f);
            });
            ASSERT_TRUE(click(b.button));
            EXPECT_EQ(store().getInt(keys::Coins), c.left) << b.button << " with " << c.coins;
            EXPECT_EQ(store().getInt(b.count), c.bought ? 2 : 1);
            EXPECT_FLOAT_EQ(store().getFloat(b.level), c.bought ? 0.1f : 0.05f);
            EXPECT_EQ(line(b.price), c.price);
            EXPECT_EQ(line("CoinText"), "Coins: " + std::to_string(c.left));
        }
}

// The ten purchases cost 0, 50, 100 and so on up to 450, together 2250, so 7750 of the 10000 coins
// remain and each price is covered on the way.
TEST_F(Shop, TenMassPurchasesAddUpInThirtyTwoBitFloat) {
    open([&] { store().setInt(keys::Coins, 10000); });
    float expected = 0;
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(click("Canvas/BuySize"));
        // Repeats the shop's own additions in float, so that the expected value picks up the same
        // rounding at each step.
        expected += 0.05f;
    }
    // An exact comparison on purpose: a level computed as count times 0.05, or added up in double,
    // could differ in the last bits.
    EXPECT_EQ(store().getFloat(keys::SizeLevel), expected) << "bit for bit";
    // Guards the test itself: if the sum came to exactly 0.5, the check above could not tell
    // repeated addition from a single multiplication.
    EXPECT_NE(expected, 0.5f) << "the sum is only about 0.5";
    EXPECT_EQ(store().getInt(keys::SizeBuy), 10);
    EXPECT_EQ(store().getInt(keys::Coins), 10000 - 50 * (0 + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9));
    EXPECT_EQ(line("CurrentSize"), "Current Starting Size: " + formatFloat(expected));
    EXPECT_EQ(line("SizeText"), "Starting Size +1 Cost: 500");
}

// The two counts go stale differently. The mass button prices by its held 0, so the purchase is
// free, and it then writes 0 + 1 over the stored 5. The speed button reads the stored 5, charges
// 50 * 5 = 250, and shows 50 * 6 = 300 as the next price.
TEST_F(Shop, TheMassCountIsHeldFromTheStartTheSpeedCountIsReadAtEveryPress) {
    open([&] { store().setInt(keys::Coins, 1000); });
    // Another screen raises both counts while this one is open.
    store().setInt(keys::SizeBuy, 5);
    // Both counts change after the start hooks have run, which is what separates a held value from
    // a freshly read one.
    store().setInt(keys::SpeedBuy, 5);
    ASSERT_TRUE(click("Canvas/BuySize"));
    EXPECT_EQ(store().getInt(keys::Coins), 1000) << "priced by the count held since the start (0)";
    EXPECT_EQ(store().getInt(keys::SizeBuy), 1);
    EXPECT_EQ(shop->sizeBuy, 1);
    EXPECT_EQ(shop->speedBuy, 5) << "the mass press reads the speed count, not its own";
    ASSERT_TRUE(click("Canvas/BuySpeed"));
    EXPECT_EQ(store().getInt(keys::Coins), 750) << "priced by the stored count (5)";
    EXPECT_EQ(store().getInt(keys::SpeedBuy), 6);
    EXPECT_EQ(line("SpeedText"), "Starting Size +1 Cost: 300");
}

TEST_F(Shop, OnlyTheStartRepairsANegativeBalance) {
    open([&] { store().setInt(keys::Coins, -4); });
    // The fallback of 99 shows that a 0 was really written, not that the key is missing.
    EXPECT_EQ(store().getInt(keys::Coins, 99), 0);
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(line("CoinText"), "Coins: 0");
    // The per-frame line shows what is stored, as it is. (The wallet's Coin repairs it at the
    // end of the frame, so the line is back to 0 one frame later.)
    store().setInt(keys::Coins, -3);
    // The text is set before the repair within the same frame, so it takes a second frame to show
    // the repaired balance.
    frames(1);
    EXPECT_EQ(line("CoinText"), "Coins: -3");
    frames(1);
    EXPECT_EQ(line("CoinText"), "Coins: 0");
}

// --- the material items ---------------------------------------------------------------------

TEST_F(Shop, AnItemCanBeBoughtWithExactlyItsPriceAndUnlocksItsButton) {
    // Item 1 costs 100 and item 2 costs 50. The balance covers either one, but not both.
    open([&] { store().setInt(keys::Coins, 100); });
    EXPECT_EQ(costLine(1), "100 coins");
    EXPECT_TRUE(buyButton(1).interactable()) << "the material shop compares with >=";
    EXPECT_FALSE(selectButton(1).interactable());
    // Emptied so that the two messages looked for below must come from the purchase and not from
    // loading the scene.
    log().clear();
    ASSERT_TRUE(click("Items/Item1/Buy"));
    EXPECT_EQ(costLine(1), "Bought");
    EXPECT_EQ(store().getInt(keys::Coins), 0);
    EXPECT_EQ(store().getInt("TestItem1Sold"), 1);
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(text("Canvas/Wallet"), "0 coins");
    EXPECT_TRUE(log().contains("Bought"));
    EXPECT_TRUE(log().contains("Coin text updated"));
    // The purchase changes the cost line at once, but the buttons follow the stored flag only at
    // the item's next refresh.
    frames(1);
    EXPECT_TRUE(selectButton(1).interactable());
    EXPECT_FALSE(buyButton(1).interactable());
    EXPECT_EQ(costLine(1), "Bought");
    // A second item still shows the buy state of its own balance read at the start, and its
    // purchase is then decided by the game-wide count, which is now 0.
    EXPECT_TRUE(buyButton(2).interactable());
    // The button is still live because item 2 holds the 100 coins read at the start. The press
    // checks the current count instead, and 0 >= 50 fails, so neither the flag nor the balance
    // changes.
    ASSERT_TRUE(click("Items/Item2/Buy"));
    EXPECT_EQ(costLine(2), "Not enough coins!");
    EXPECT_EQ(store().getInt("TestItem2Sold"), 0);
    EXPECT_EQ(store().getInt(keys::Coins), 0);
    frames(1);
    EXPECT_EQ(costLine(2), "50 coins") << "the refresh puts the price line back";
    EXPECT_FALSE(selectButton(2).interactable());
}

// One coin short of the price of 100, the other side of the inclusive comparison.
TEST_F(Shop, AnItemStaysUnaffordableBelowItsPrice) {
    open([&] { store().setInt(keys::Coins, 99); });
    EXPECT_FALSE(buyButton(1).interactable());
    EXPECT_EQ(click("Items/Item1/Buy"), false) << "a greyed button runs nothing";
    EXPECT_EQ(store().getInt("TestItem1Sold"), 0);
    // The item's own copy of the balance, taken at the start, is what greys its button.
    EXPECT_EQ(item(1).coins, 99);
}

// Tries an odd flag from both sides: 2 on an unsold item and 7 on a bought one. The cost line and
// the Select button keep their last state each time.
TEST_F(Shop, AFlagOtherThanZeroOrOneLeavesTheItemAsItWas) {
    open([&] { store().setInt(keys::Coins, 500); });
    store().setInt("TestItem1Sold", 2);
    frames(1);
    EXPECT_EQ(costLine(1), "100 coins");
    EXPECT_FALSE(selectButton(1).interactable());
    // The buy button does react to the flag: it is greyed although 500 coins cover the price of
    // 100.
    EXPECT_FALSE(buyButton(1).interactable());
    // Passes through a regular bought state first, so that there is something for the flag 7 to
    // leave in place.
    store().setInt("TestItem1Sold", 1);
    frames(1);
    store().setInt("TestItem1Sold", 7);
    frames(1);
    EXPECT_EQ(costLine(1), "Bought");
    EXPECT_TRUE(selectButton(1).interactable());
    EXPECT_FALSE(buyButton(1).interactable());
}

TEST_F(Shop, TheResetWipesEveryKeyAndTheNextRefreshWritesTheWipeToDisk) {
    const auto dir = std::filesystem::temp_directory_path() / ("glom-shop-reset-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // This test needs a store backed by a file, because it reads the result back from disk. It is
    // put in place before open() so that the scene starts on it.
    world.setStore(Store::open(dir / Store::kFileName));
    open([&] {
        Store& s = store();
        // The keys go well beyond the shop's own, since the reset has to clear the whole store and
        // not just coins and purchases.
        s.setInt(keys::Coins, 300);
        s.setInt(keys::LevelReached, 4);
        s.setInt(keys::GameMode, 2);
        s.setFloat(keys::SizeLevel, 0.1f);
        s.setFloat(keys::SpeedLevel, 0.15f);
        s.setInt(keys::SizeBuy, 2);
        s.setInt(keys::SpeedBuy, 3);
        s.setFloat(keys::TotalSizeGained, 12.5f);
        s.setInt(keys::MaterialSelected, 7);
        s.setInt(keys::Graphics, 2);
        s.setInt(keys::FPSCap, 1);
        s.setInt(keys::FPSCounterToggle, 0);
        s.setInt(keys::SnakeHighscore, 40);
        s.setString(keys::Invest1Timer, "1/1/2030 1:00:00 AM");
        s.setInt("TestItem1Sold", 1);
        // Saved, so that the file really holds these values before the reset. Otherwise finding
        // them gone at the end would prove nothing.
        s.save();
    });
    // Hidden by hand so that the check below can show that the reset brings the buy button's
    // object back.
    comp<Button>("Items/Item1/Buy").object().setActive(false);
    ASSERT_TRUE(click("Canvas/Reset"));
    EXPECT_TRUE(obj("Items/Item1/Buy").activeSelf());
    EXPECT_EQ(item(1).coins, 0);
    EXPECT_TRUE(store().dirty()) << "the reset itself does not save";
    // Every read now gives the default of a fresh install.
    EXPECT_EQ(store().getInt(keys::Coins, keys::CoinsDefault), 0);
    EXPECT_EQ(store().getInt(keys::LevelReached, keys::LevelReachedDefault), 1);
    EXPECT_EQ(store().getInt(keys::GameMode, keys::GameModeDefault), 1);
    EXPECT_EQ(store().getInt(keys::FPSCounterToggle, keys::FPSCounterToggleDefault), 1);
    // Checked apart from the defaults above: a key rewritten with its default value would pass
    // those reads, but it would still exist.
    for (auto key : {keys::Coins, keys::LevelReached, keys::GameMode, keys::SizeLevel, keys::SpeedLevel, keys::SizeBuy,
                     keys::SpeedBuy, keys::TotalSizeGained, keys::MaterialSelected, keys::Graphics, keys::FPSCap,
                     keys::FPSCounterToggle, keys::SnakeHighscore, keys::Invest1Timer, std::string_view("TestItem1Sold")})
        EXPECT_FALSE(store().has(key)) << key;
    frames(1);
    EXPECT_FALSE(store().dirty()) << "the items' per-frame flush saves the wipe";
    EXPECT_EQ(costLine(1), "100 coins");
    // Takes the file's store away from the world before the file is opened a second time. Nothing
    // is pending by then, as the store was just found clean, so what `reopened` finds was written
    // by the frame above.
    world.setStore(Store::inMemory());
    auto reopened = Store::open(dir / Store::kFileName);
    EXPECT_FALSE(reopened->has(keys::Coins));
    EXPECT_FALSE(reopened->has("TestItem1Sold"));
    // Lets go of the second store before its directory is deleted.
    reopened.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace glom::economytest
