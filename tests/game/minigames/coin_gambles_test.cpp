// Higher or lower and pick one of three on their shipped screens: the stake, the payout, ties,
// balances too low to bet, the greyed buttons and the result panels.
#include "game/minigames/coin_gambles.h"
#include "tests/game/minigames/minigame_fixture.h"

namespace glom::minigametest {
namespace {

// --- higher or lower ----------------------------------------------------------------------------

class HigherOrLower : public MiniGameScene {
protected:
    // The base fixture comes first, then the scene, and only then is there a Game object whose
    // script can be looked up.
    void SetUp() override {
        MiniGameScene::SetUp();
        load("HigherOrLower");
        game = &comp<HigherOrLowerScript>("Game");
    }
    // Belongs to the loaded scene, so a test that loads again must fetch it again.
    HigherOrLowerScript* game = nullptr;
};

// A bet costs 5 and a win pays 8: 5 coins become 5 - 5 + 8 = 8 or 0, and 20 become 23 or 15. With
// fewer than 5 coins, or a negative balance, the press places no bet and the balance stays as it
// is.
TEST_F(HigherOrLower, BetsAtTheEdgesOfBalanceAndNumber) {
    struct Case {
        std::int32_t balance;
        std::int32_t current, next;
        bool higher;
        std::int32_t after;
        const char* result;  // nullptr: no bet, no panel
    };
    const Case cases[] = {
        {5, 50, 51, true, 8, "You win 8 coins!"},
        {5, 50, 49, true, 0, "You lose 5 coins!"},
        {5, 50, 50, true, 0, "You lose 5 coins!"},  // a tie loses
        {5, 50, 49, false, 8, "You win 8 coins!"},
        {5, 50, 50, false, 0, "You lose 5 coins!"},
        {5, 50, 51, false, 0, "You lose 5 coins!"},
        {20, 98, 98, true, 15, "You lose 5 coins!"},  // nothing is higher than 98
        {20, 98, 0, true, 15, "You lose 5 coins!"},
        {20, 0, 0, false, 15, "You lose 5 coins!"},  // nothing is lower than 0
        {20, 0, 98, false, 15, "You lose 5 coins!"},
        {20, 0, 0, true, 15, "You lose 5 coins!"},  // higher from 0 loses only on another 0
        {20, 0, 1, true, 23, "You win 8 coins!"},
        {4, 50, 51, true, 4, nullptr},
        {0, 50, 49, false, 0, nullptr},
        {-3, 50, 51, true, -3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "balance " << c.balance << ", " << c.current << " -> " << c.next
                                          << (c.higher ? " higher" : " lower"));
        // A new scene for each case clears the greyed buttons and the result panel that the case
        // before left behind.
        load("HigherOrLower");
        game = &comp<HigherOrLowerScript>("Game");
        // Written straight into the store with no frame before the press, so the bet has to work
        // from the stored balance and not from one the script read earlier.
        world.store().setInt(keys::Coins, c.balance);
        game->HOLnumber = c.current;
        // The upper bound is exclusive: 0 and 99 mean a draw from 0 to 98. Nothing else may draw
        // between this line and the press, or it would take the prepared number.
        makeNextDraw(0, 99, c.next);
        ASSERT_TRUE(comp<Button>(c.higher ? "Canvas/Higher" : "Canvas/Lower").click());

        // Settled and saved at the press; the drawn number is the current one at once.
        EXPECT_EQ(coins(), c.after);
        EXPECT_EQ(game->coins, c.after);
        // A store that is not dirty has no changes waiting, so the new balance was saved during
        // the press.
        EXPECT_FALSE(world.store().dirty());
        // This holds for refused bets too: with 4 coins the number still moves on from 50 to 51,
        // only without a stake.
        EXPECT_EQ(game->HOLnumber, c.next);
        EXPECT_EQ(game->HOLnumberVar, c.next);
        // The fields change at the press, but the label is checked only after a frame has redrawn
        // its text.
        frames(1);
        EXPECT_EQ(text("Canvas/Number"), "Current Number: " + std::to_string(c.next));

        const bool bet = c.result != nullptr;
        // Only a placed bet greys the buttons; after a refused one they can be pressed again at
        // once.
        EXPECT_EQ(clickable("Canvas/Higher"), !bet);
        EXPECT_EQ(clickable("Canvas/Lower"), !bet);
        // The two runs enclose the one-second delay: 0.9 seconds and the frame above fall short of
        // it, and another 0.15 go past it.
        run(0.9);
        EXPECT_FALSE(active("Canvas/Result"));
        EXPECT_EQ(clickable("Canvas/Higher"), !bet) << "greyed for the whole second";
        run(0.15);
        EXPECT_EQ(active("Canvas/Result"), bet);
        if (bet) {
            EXPECT_EQ(text("Canvas/Result/Text"), c.result);
        }
        EXPECT_TRUE(clickable("Canvas/Higher"));
        EXPECT_TRUE(clickable("Canvas/Lower"));
    }
}

TEST_F(HigherOrLower, ASecondPressWithinTheSecondIsRefusedAndATapClosesTheResult) {
    // After the first bet 5 or 13 coins are left, enough for another either way, so the refusals
    // below come from the greyed buttons and not from the balance.
    world.store().setInt(keys::Coins, 10);
    ASSERT_TRUE(comp<Button>("Canvas/Higher").click());
    // The draw is left to chance here, so the balance is remembered instead of being expected as a
    // fixed number.
    const std::int32_t afterFirst = coins();
    run(0.5);
    EXPECT_FALSE(comp<Button>("Canvas/Lower").click());
    EXPECT_FALSE(comp<Button>("Canvas/Higher").click());
    EXPECT_EQ(coins(), afterFirst);
    // Together with the 0.5 seconds above this makes 1.1, just past the delay, so the panel is up
    // and can be tapped away.
    run(0.6);
    ASSERT_TRUE(active("Canvas/Result"));
    ASSERT_TRUE(comp<Button>("Canvas/Result").click());
    EXPECT_FALSE(active("Canvas/Result"));
}

TEST_F(HigherOrLower, RandomNumberDrawsTheNextNumberOnlyAndStartShowsTheCurrentOne) {
    EXPECT_EQ(text("Canvas/Number"), "Current Number: " + std::to_string(game->HOLnumber));
    world.store().setInt(keys::Coins, 9);
    const std::int32_t current = game->HOLnumber;
    makeNextDraw(0, 99, 42);
    // Called on its own, it only fills HOLnumberVar. Making that the current number and settling
    // the coins belong to a press of Higher or Lower.
    game->RandomNumber();
    EXPECT_EQ(game->HOLnumberVar, 42);
    EXPECT_EQ(game->HOLnumber, current);
    EXPECT_EQ(coins(), 9);
    // Numbers stay within 0..98 over many draws and reach both ends.
    int lowest = 99, highest = -1;
    // The starting values lie outside the range, so the first draw replaces both. With 99 possible
    // numbers, the chance that 5000 even draws miss a given end is about 1 in 10^22.
    for (int i = 0; i < 5000; ++i) {
        game->RandomNumber();
        lowest = std::min(lowest, game->HOLnumberVar);
        highest = std::max(highest, game->HOLnumberVar);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 98);
}

// --- pick one of three --------------------------------------------------------------------------

class PickOneOfThree : public MiniGameScene {
protected:
    void SetUp() override {
        MiniGameScene::SetUp();
        load("PickOneOfThree");
        game = &comp<RandomOf3Script>("Game");
    }
    RandomOf3Script* game = nullptr;
};

// The stake and payout are those of the other game: 5 coins become 8 or 0. The last two cases
// press the button that would have won, to show that a low balance alone stops the bet.
TEST_F(PickOneOfThree, EachButtonWinsOnlyWhenItIsTheOneDrawn) {
    struct Case {
        std::int32_t balance;
        const char* button;
        int winner;  // drawn after the press
        std::int32_t after;
        const char* result;
    };
    const Case cases[] = {
        {5, "Canvas/Pick1", 1, 8, "You win 8 coins!"},
        {5, "Canvas/Pick1", 2, 0, "You lose 5 coins!"},
        {5, "Canvas/Pick2", 2, 8, "You win 8 coins!"},
        {5, "Canvas/Pick2", 3, 0, "You lose 5 coins!"},
        {5, "Canvas/Pick3", 3, 8, "You win 8 coins!"},
        {5, "Canvas/Pick3", 1, 0, "You lose 5 coins!"},
        {4, "Canvas/Pick1", 1, 4, nullptr},
        {0, "Canvas/Pick3", 3, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "balance " << c.balance << ", " << c.button << ", winner " << c.winner);
        load("PickOneOfThree");
        game = &comp<RandomOf3Script>("Game");
        world.store().setInt(keys::Coins, c.balance);
        // Again the upper bound is left out, so the winner is 1, 2 or 3.
        makeNextDraw(1, 4, c.winner);
        ASSERT_TRUE(comp<Button>(c.button).click());
        EXPECT_EQ(coins(), c.after);
        EXPECT_FALSE(world.store().dirty());
        // No frame has run since the press: this game shows its result at once, without the
        // one-second wait of higher or lower.
        EXPECT_EQ(active("Canvas/Result"), c.result != nullptr);
        if (c.result) {
            EXPECT_EQ(text("Canvas/Result/Text"), c.result);
            // Despite its name the field holds the number drawn, not the button pressed: Pick1
            // against winner 2 leaves 2 here. In a newly loaded scene it is 0, which no draw can
            // give.
            EXPECT_EQ(game->buttonValue, c.winner);
        } else {
            EXPECT_EQ(game->buttonValue, 0) << "no pick, no draw";
        }
    }
}

TEST_F(PickOneOfThree, EveryButtonWinsAboutOneTimeInThreeAndPicksFollowWhileTheResultIsUp) {
    const int picks = 3000;
    for (const char* b : {"Canvas/Pick1", "Canvas/Pick2", "Canvas/Pick3"}) {
        SCOPED_TRACE(b);
        // Covers the worst case of 3000 losses at 5 coins each, so no pick is refused for lack of
        // coins.
        world.store().setInt(keys::Coins, 5 * picks);
        int wins = 0;
        for (int i = 0; i < picks; ++i) {
            const std::int32_t before = coins();
            ASSERT_TRUE(comp<Button>(b).click()) << "the buttons stay usable under the result";
            const std::int32_t change = coins() - before;
            // A win is -5 + 8 = 3 and a loss is -5; a refused pick would change nothing and fail
            // here.
            ASSERT_TRUE(change == 3 || change == -5) << change;
            wins += change == 3;
        }
        // For 3000 picks at one in three the standard deviation of the share is about 0.0086, so
        // the tolerance is roughly four of them: chance rarely breaks it, a skewed draw does.
        EXPECT_NEAR(wins / static_cast<double>(picks), 1.0 / 3.0, 0.035);
    }
    EXPECT_TRUE(active("Canvas/Result"));
    ASSERT_TRUE(comp<Button>("Canvas/Result").click());
    EXPECT_FALSE(active("Canvas/Result"));
}

TEST_F(PickOneOfThree, TheBalanceLineFollowsTheStore) {
    world.store().setInt(keys::Coins, 12);
    frames(1);
    EXPECT_EQ(text("Canvas/Coins"), "Coins: 12");
    // The pick is random and leaves 7 or 15 coins, so the label is compared with the store instead
    // of a fixed text.
    comp<Button>("Canvas/Pick2").click();
    frames(1);
    EXPECT_EQ(text("Canvas/Coins"), "Coins: " + std::to_string(coins()));
}

}  // namespace
}  // namespace glom::minigametest
