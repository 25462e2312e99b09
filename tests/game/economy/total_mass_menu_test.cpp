// The collection screen: the total line, the display ball's size and lift, the twenty groups
// revealed at their milestones and the next-milestone line.
#include <string>

#include "engine/render/render.h"
#include "game/common/store_keys.h"
#include "game/economy/total_mass_menu.h"
#include "tests/game/economy/economy_room.h"

namespace glom::economytest {
namespace {

class Collection : public EconomyRoom {
protected:
    // Opens the screen with this lifetime total stored (none: the key is absent).
    void open(std::optional<float> total, const std::function<void(TotalMassMenu&)>& configure = {}) {
        store().deleteAll();
        if (total) store().setFloat(keys::TotalSizeGained, *total);
        load("TotalMassRoom", [&] {
            if (configure) configure(comp<TotalMassMenu>("Menu"));
        });
        menu = &comp<TotalMassMenu>("Menu");
    }
    // The groups whose display objects are shown (group 3 of the room is empty).
    int shownUpTo() {
        int last = 0;
        for (int k = 1; k <= 20; ++k) {
            if (k == 3) continue;
            bool on = comp<MeshRenderer>("Shelf/Trophy" + std::to_string(k)).enabled();
            if (on) {
                EXPECT_EQ(last, k == 4 ? 2 : k - 1) << "groups are shown in milestone order, none skipped";
                last = k;
            }
        }
        return last;
    }
    Transform& ball() { return obj("Ball").transform(); }

    TotalMassMenu* menu = nullptr;
};

TEST_F(Collection, TotalsAcrossTheMilestonesAndTheDisplayBallRule) {
    const struct {
        std::optional<float> total;
        const char* totalLine;
        float scale, lift;
        int shown;
        const char* next;
    } cases[] = {
        {std::nullopt, "Total Mass: 0", 0.5f, 0.07f, 0, "Next Mass Target:10"},
        {0.5f, "Total Mass: 0.5", 0.5f, 0.07f, 0, "Next Mass Target:10"},
        // Just past the small rule the ball is smaller than at 0.5, and lifted much higher.
        {0.6f, "Total Mass: 0.6", 0.12f, 0.84f, 0, "Next Mass Target:10"},
        {9.9999f, "Total Mass: 10", 9.9999f / 5, 9.9999f * 1.4f, 0, "Next Mass Target:10"},
        {10, "Total Mass: 10", 2, 14, 1, "Next Mass Target:20"},
        {50, "Total Mass: 50", 10, 70, 5, "Next Mass Target:60"},
        {199.99f, "Total Mass: 199.99", 199.99f / 5, 199.99f * 1.4f, 19, "Next Mass Target:200"},
        {200, "Total Mass: 200", 40, 280, 20, "Max Mass, more in future"},
        {1e6f, "Total Mass: 1000000", 2e5f, 1.4e6f, 20, "Max Mass, more in future"},
    };
    for (const auto& c : cases) {
        const std::string at = c.total ? std::to_string(*c.total) : "absent";
        open(c.total);
        EXPECT_EQ(text("Canvas/Total"), c.totalLine) << at;
        EXPECT_EQ(text("Canvas/Next"), c.next) << at;
        EXPECT_FLOAT_EQ(ball().localScale().x, c.scale) << at;
        EXPECT_FLOAT_EQ(ball().localScale().z, c.scale) << at;
        EXPECT_FLOAT_EQ(ball().localPosition().y, 1 + c.lift) << at;
        EXPECT_FLOAT_EQ(ball().localPosition().x, 2) << at;
        EXPECT_FLOAT_EQ(ball().localPosition().z, -3) << at;
        EXPECT_EQ(shownUpTo(), c.shown) << at;
    }
}

TEST_F(Collection, TheTotalIsRoundedToThreePlacesWithTiesToEven) {
    const struct {
        float total;
        const char* line;
    } cases[] = {
        {0.0625f, "Total Mass: 0.062"},  // exactly half way: down to the even digit
        {0.1875f, "Total Mass: 0.188"},  // exactly half way: up to the even digit
        {1.23456f, "Total Mass: 1.235"},
        {12.3f, "Total Mass: 12.3"},
    };
    for (const auto& c : cases) {
        open(c.total);
        EXPECT_EQ(text("Canvas/Total"), c.line) << c.total;
    }
}

TEST_F(Collection, AnEmptyGroupPassesItsMilestoneAndStillAdvancesTheLine) {
    open(30);
    EXPECT_EQ(shownUpTo(), 2);
    EXPECT_EQ(text("Canvas/Next"), "Next Mass Target:40");
}

TEST_F(Collection, MilestonesOutOfOrderShowEachGroupByItsOwnTestAndTheLastLineWins) {
    open(25, [](TotalMassMenu& m) {
        m.Unlocks1Mass = 30;   // not reached
        m.Unlocks2Mass = 5;    // reached: names milestone 3
        m.Unlocks4Mass = 2.5;  // reached: names milestone 5, written after group 2's line
    });
    EXPECT_FALSE(comp<MeshRenderer>("Shelf/Trophy1").enabled());
    EXPECT_TRUE(comp<MeshRenderer>("Shelf/Trophy2").enabled());
    EXPECT_TRUE(comp<MeshRenderer>("Shelf/Trophy4").enabled());
    EXPECT_FALSE(comp<MeshRenderer>("Shelf/Trophy5").enabled());
    EXPECT_EQ(text("Canvas/Next"), "Next Mass Target:50");
}

TEST_F(Collection, RenderersAreOnlyEverSwitchedOn) {
    open(0, [this](TotalMassMenu&) { comp<MeshRenderer>("Shelf/Trophy20").setEnabled(true); });
    EXPECT_TRUE(comp<MeshRenderer>("Shelf/Trophy20").enabled());
    EXPECT_FALSE(comp<MeshRenderer>("Shelf/Trophy1").enabled());
}

}  // namespace
}  // namespace glom::economytest
