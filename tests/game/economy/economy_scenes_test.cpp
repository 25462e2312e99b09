// The shipped scenes of coins, the shop and the collection as a player meets them: what the
// levels hold for the ball to collect, the shop's items and buttons, and one run of the real game
// that buys in the shop and plays with what it bought.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/physics/colliders.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"
#include "game/economy/coin.h"
#include "game/economy/material_changer.h"
#include "game/economy/shop.h"
#include "game/economy/total_mass_menu.h"

namespace glom {
namespace {

// Fixture that loads the game's own scenes from the assets folder into a World of its own. Scenes
// opened one after another in a test share that World's store, so a value stored before open() is
// there when the next scene starts.
class ShippedScene : public ::testing::Test {
protected:
    void SetUp() override {
        // Statics is a single instance for the whole process, so it is reset here and again in
        // TearDown. Otherwise state left by one test would reach the next.
        Statics::instance().resetAll();
        log().setEcho(false);
        world.addSceneFolder(GLOM_ASSETS_DIR "/scenes");
    }
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
    }
    // Loads a scene and runs one frame, because the start hooks run in the first frame and the
    // tests look at what those hooks set up. The function has to return void for ASSERT_TRUE to
    // compile in it.
    void open(const char* scene) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
        world.frame(1.0f / 60);
    }
    // Collects the asset names in list order, so comparing two results with == checks the order as
    // well as the contents. The path must name an object that carries a MaterialChanger, since
    // neither lookup is checked here.
    std::vector<std::string> materialNames(const char* path) {
        std::vector<std::string> names;
        for (auto& m : world.find(path)->getComponent<MaterialChanger>()->Material) names.push_back(m->assetName());
        return names;
    }

    World world;
};

// The order matters because the player's choice is stored as an index into this list: a look
// picked in the shop as number 5 has to be entry 5 in each level too.
TEST_F(ShippedScene, EveryScreenWithABallOffersTheSameTwentyFiveLooksInOneOrder) {
    open("Shop");
    const std::vector<std::string> shop = materialNames("Looks");
    ASSERT_EQ(shop.size(), 25u);
    // A set drops repeated names, so it keeps 25 entries only if no look occurs twice.
    EXPECT_EQ(std::set<std::string>(shop.begin(), shop.end()).size(), 25u) << "25 different looks";
    for (const char* scene : {"TotalMass", "MainLevel", "Level02"}) {
        open(scene);
        // The list hangs on the ball itself where a scene has an object called Ball, and on a
        // separate Looks object otherwise.
        EXPECT_EQ(materialNames(world.find("Ball") ? "Ball" : "Looks"), shop) << scene;
    }
}

// Adds a scene name as parameter to ShippedScene, so that each TEST_P below runs once per level
// while the TEST_F tests keep using the plain fixture.
class ShippedLevel : public ShippedScene, public ::testing::WithParamInterface<const char*> {};

// Counts the coins lying in the level by tag, checks each one's parts on the way, then compares
// those counts with the four arrays held by the ball's Coin.
TEST_P(ShippedLevel, CoinsOfEveryKindSpinAsTriggersAndTheBallThinsTheFourArrays) {
    open(GetParam());
    SceneObject* ball = world.find("Ball");
    Coin* coin = ball->getComponent<Coin>();
    ASSERT_NE(coin, nullptr);
    ASSERT_NE(ball->getComponent<MaterialChanger>(), nullptr);
    EXPECT_TRUE(coin->Coins->isVisible());
    // Indexing a map with a missing tag yields 0, so a kind that is absent from the level fails
    // the comparisons below instead of crashing the test.
    std::map<std::string, int> kinds;
    int onPlateaus = 0;
    for (SceneObject* o : world.find("Level/Coins")->children()) {
        ++kinds[o->tag()];
        auto* trigger = o->getComponent<SphereCollider>();
        ASSERT_NE(trigger, nullptr) << o->path();
        EXPECT_TRUE(trigger->isTrigger()) << o->path();
        EXPECT_NE(o->getComponent("CoinRotate"), nullptr) << o->path();
        // A coin counts as lying on a plateau when its centre is higher than 1.1.
        if (o->transform().position().y > 1.1f) ++onPlateaus;
    }
    // Chests are rare and the gamble is not thinned; plateaus carry some of them.
    EXPECT_GT(kinds["CopperCoin"], kinds["SilverCoin"]);
    // Together with the check before it, this fixes the order copper, then silver, then chests,
    // from most to fewest.
    EXPECT_GT(kinds["SilverCoin"], kinds["CoinChest"]);
    EXPECT_GT(kinds["GoldCoin"], 0);
    EXPECT_GT(kinds["LoseCoins"], 0);
    EXPECT_GT(onPlateaus, 10);
    // Pairs each array with the tag its entries must carry. LoseCoins is counted above but has no
    // row, as no array holds that kind. The pointers lead into the live component, so no scene may
    // be loaded while they are in use.
    const std::pair<const std::vector<Ref<SceneObject>>*, const char*> arrays[] = {{&coin->coppercoin, "CopperCoin"},
                                                                                   {&coin->silvercoin, "SilverCoin"},
                                                                                   {&coin->goldcoin, "GoldCoin"},
                                                                                   {&coin->coinchest, "CoinChest"}};
    for (auto [array, tag] : arrays) {
        // Equal sizes catch a coin that was placed in the level but not entered in its array; the
        // tag check after it catches one entered in the wrong array.
        EXPECT_EQ(static_cast<int>(array->size()), kinds[tag]) << tag;
        for (const Ref<SceneObject>& o : *array) EXPECT_EQ(o->tag(), tag);
    }
}

// The balance and the alert share the top of the screen with the pause button, the ball's texts
// and the power-up bars (all five shown at once): at a landscape and an upright phone shape they
// touch none of them and stay on the screen.
TEST_P(ShippedLevel, TheBalanceAndTheAlertKeepClearOfTheOtherTopOfScreenWidgets) {
    open(GetParam());
    // Switches on all the bars, which would not normally be seen together. No frame runs after
    // this, so game logic has no chance to hide one again before the rectangles are measured.
    for (SceneObject* bar : world.find("Canvas/GameUI/Powerups")->children()) bar->setActive(true);
    const char* mine[] = {"Canvas/GameUI/CoinPanel", "Canvas/GameUI/CoinAlert"};
    const char* others[] = {"Canvas/GameUI/PauseButton",
                            "Canvas/GameUI/MassText",
                            "Canvas/GameUI/SpeedText",
                            "Canvas/GameUI/CategoryText",
                            "Canvas/GameUI/Powerups/SpeedUp",
                            "Canvas/GameUI/Powerups/SpeedDown",
                            "Canvas/GameUI/Powerups/DoubleAbsorb",
                            "Canvas/GameUI/Powerups/AllCategories",
                            "Canvas/GameUI/Powerups/HalfDrain"};
    // Two landscape sizes and the same two turned upright. screenRect takes the size as an
    // argument, so no window has to be resized.
    for (Vec2 screen : {Vec2(1920, 1080), Vec2(2340, 1080), Vec2(1080, 1920), Vec2(1080, 2340)}) {
        for (const char* m : mine) {
            const UiRect a = screenRect(*world.find(m), screen);
            // The bounds are inclusive: a widget lying flush with the screen's edge passes.
            EXPECT_TRUE(a.min.x >= 0 && a.min.y >= 0 && a.max.x <= screen.x && a.max.y <= screen.y)
                << m << " leaves the " << screen.x << "x" << screen.y << " screen";
            for (const char* o : others) {
                SceneObject* other = world.find(o);
                ASSERT_NE(other, nullptr) << o;
                EXPECT_FALSE(a.overlaps(screenRect(*other, screen)))
                    << m << " overlaps " << o << " at " << screen.x << "x" << screen.y;
            }
        }
    }
}

// The names become GetParam() in the tests above. A level added here gets both the coin checks and
// the layout checks.
INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, ::testing::Values("MainLevel", "Level02"));

// Walks the 25 cells in order. Cells 1 to 5 must have no ShopControlScript, and the other 20 must
// have one whose price is above that of the cell before.
TEST_F(ShippedScene, TheShopSellsTwentyLooksAtRisingPricesAndTheFirstFiveAreFree) {
    open("Shop");
    // The looks are on their own tab. The frame after the click lets the cells refresh before
    // their buttons are examined.
    world.find("Canvas/BallsTab")->getComponent<Button>()->click();
    world.frame(1.0f / 60);
    // Starting at 0 means that the first paid look has to cost at least 1 coin.
    int last = 0, items = 0;
    for (int n = 1; n <= 25; ++n) {
        SceneObject* cell = world.find("Canvas/BallsPanel/Grid/Cell" + std::to_string(n));
        ASSERT_NE(cell, nullptr) << n;
        auto* select = cell->child("Select")->getComponent<Button>();
        // Has to be an ASSERT, because the next line reads element 0 of the list.
        ASSERT_EQ(select->bindings().size(), 1u);
        // Cell n must call handler Material_n, which applies entry n-1. A cell wired to another
        // number would sell one look and apply a different one.
        EXPECT_EQ(select->bindings()[0].operation, "Material_" + std::to_string(n));
        auto* item = cell->getComponent<ShopControlScript>();
        if (n <= 5) {
            EXPECT_EQ(item, nullptr) << n;
            EXPECT_TRUE(select->interactable()) << "a free look is always usable";
            continue;
        }
        ASSERT_NE(item, nullptr) << n;
        ++items;
        EXPECT_GT(item->cost, last) << n;
        last = item->cost;
        // Compares addresses: the item has to unlock this very Select button, not one in another
        // cell.
        EXPECT_EQ(&*item->materialButton, select);
        EXPECT_FALSE(select->interactable()) << "not bought yet";
    }
    EXPECT_EQ(items, 20);
}

// The screen's rule lifts the display ball seven of its own sizes, without bound: the scene has
// to keep it in view. At every total up to the last milestone, on a landscape and an upright
// screen, the whole ball is inside the view, nearer than the lowest quality's drawing distance
// and as large in the world as the rule says.
TEST_F(ShippedScene, TheCollectionKeepsItsDisplayBallInViewAtEveryTotal) {
    // Setting 0 is the strictest case here, so a ball within this distance is not cut off at that
    // quality.
    const float drawDistance = qualitySettings(0).drawDistance;
    for (float total : {0.0f, 0.5f, 0.6f, 2.5f, 10.0f, 35.0f, 80.0f, 140.0f, 199.9f, 200.0f}) {
        // The total has to be stored before open(), because the scene sizes its ball when it
        // starts. The scene is loaded afresh for each total.
        world.store().setFloat(keys::TotalSizeGained, total);
        open("TotalMass");
        SceneObject* look = world.find("Rise/DisplayBall/Sphere");
        ASSERT_NE(look, nullptr);
        // Ties the measured sphere to the menu: the object that the menu scales must be the
        // sphere's parent.
        ASSERT_EQ(world.find("Menu")->getComponent<TotalMassMenu>()->stickyBall.get(), look->parent());
        // The expected size comes from the menu's own rule, so this checks that the scene carries
        // the rule out, with no other scaling between the menu and the sphere. The tolerance below
        // is a thousandth of the size.
        const float size = TotalMassMenu::displayFor(total).scale;
        const Vec3 scale = look->transform().lossyScale();
        EXPECT_NEAR(scale.x, size, size * 1e-3f) << total;
        Camera* cam = mainCamera(world);
        ASSERT_NE(cam, nullptr);
        const Vec3 centre = look->transform().position(), eye = cam->object().transform().position();
        // The scale is used as the ball's diameter, so the distance to its centre plus half the
        // size reaches its farthest point.
        EXPECT_LT(glm::length(centre - eye) + size / 2, drawDistance) << total;
        for (float aspect : {16.0f / 9, 9.0f / 16}) {
            const Mat4 clip = cam->projection(aspect) * cam->view();
            // The ball's top, bottom, right and left points, taken along the world axes.
            for (Vec3 edge : {Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(1, 0, 0), Vec3(-1, 0, 0)}) {
                const Vec4 p = clip * Vec4(centre + edge * (size / 2), 1);
                // A point behind the eye has a negative w, and dividing by it could bring the
                // point back into the -1 to 1 range as if it were visible. This check therefore
                // comes before the divisions.
                ASSERT_GT(p.w, 0) << total;
                EXPECT_LE(std::abs(p.x / p.w), 1.0f) << "total " << total << ", aspect " << aspect;
                EXPECT_LE(std::abs(p.y / p.w), 1.0f) << "total " << total << ", aspect " << aspect;
            }
        }
    }
}

// --- one run of the real game -------------------------------------------------------------------

using Step = std::pair<std::string, std::string>;

// Runs the built game as a separate process, fed by a script file. Its data folder lies in a
// directory created for the test, so each run starts with an empty store.
class EconomyConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, hence the removal before it is created.
        dir = std::filesystem::path(::testing::TempDir()) / ("glom-economy-console-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Writes the first half of each step to the script, runs the game once and compares its output
    // with the second halves, line by line. The game has to answer each command with exactly one
    // line.
    void expectSteps(const std::vector<Step>& steps) {
        const auto script = dir / "script.txt", out = dir / "out.txt", err = dir / "err.txt";
        {
            // The enclosing block closes the stream, so the script is completely on disk before
            // the game is started.
            std::ofstream s(script);
            for (const auto& step : steps) s << step.first << "\n";
        }
        // The C locale keeps number formatting independent of the machine, and the quotes allow
        // spaces in paths. Errors go to a file of their own so that they cannot be counted as
        // replies.
        const std::string cmd = std::string("env LC_ALL=C LANG=C '") + GLOM_BINARY +
                                "' --headless --scene MainMenu --data-dir '" + (dir / "data").string() + "' --script '" +
                                script.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        // std::system returns a wait status, not the exit code, so it is taken apart with the
        // macros. A failed run does not end the check here: the output is still compared, which
        // shows how far the game got.
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "glom failed: " << cmd;
        std::ifstream in(out);
        std::vector<std::string> got;
        for (std::string l; std::getline(in, l);) got.push_back(l);
        // Must stop on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(got[i], steps[i].second) << "line " << i + 1 << ": " << steps[i].first;
    }

    std::filesystem::path dir;
};

// Follows 30 coins through the game. The first bonus costs 0, so the balance stays at 30 and the
// next price is 50. The look in cell 6 takes 20 and leaves 10. It is stored as index 5, since
// indices start at 0, and the level then shows that look, the 0.05 bonus in the ball's size and
// the 10 coins.
TEST_F(EconomyConsole, ABonusAndALookBoughtInTheShopAreWhatTheNextLevelStartsWith) {
    // Each scene change gets 1.2 seconds before the next query. The single frame after buying the
    // look is needed as well: the item unlocks its Select button in its refresh, not in the click.
    expectSteps({
        {"store set Coins int 30", "ok"},
        {"seconds 1.2", "ok"},
        {"text Canvas/Balance/Text", "30 coins"},
        {"click Canvas/MainPanel/Shop", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "Shop"},
        {"text Canvas/UpgradesPanel/MassCard/Price", "Starting Size +1 Cost: 0"},
        {"click Canvas/UpgradesPanel/MassCard/Buy", "clicked"},
        {"store get sizeLevel", "0.0500000007"},
        {"store get Coins", "30"},
        {"text Canvas/UpgradesPanel/MassCard/Price", "Starting Size +1 Cost: 50"},
        {"text Canvas/UpgradesPanel/MassCard/Current", "Current Starting Size: 0.05"},
        {"click Canvas/BallsTab", "clicked"},
        {"frames 1", "ok"},
        {"click Canvas/BallsPanel/Grid/Cell6/Select", "not interactable"},
        {"click Canvas/BallsPanel/Grid/Cell6/Buy", "clicked"},
        {"store get BallMidnightSold", "1"},
        {"text Canvas/BallsPanel/Wallet/Text", "10 coins"},
        {"frames 1", "ok"},
        {"click Canvas/BallsPanel/Grid/Cell6/Select", "clicked"},
        {"store get MaterialSelected", "5"},
        {"click Canvas/Back", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "MainMenu"},
        {"text Canvas/Balance/Text", "10 coins"},
        {"click Canvas/MainPanel/Play", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "MainLevel"},
        {"get Ball StickyBall size", "0.550000012"},
        {"text Canvas/GameUI/MassText", "Mass: 0.55 /3"},
        {"get Ball MeshRenderer material", "\"BallMidnight\""},
        {"text Canvas/GameUI/CoinPanel/CoinText", "10 coins"},
    });
}

// A total of 21.5 lies below the target of 30, so the second stand's trophy is shown and the
// third's is not. In the shop, Keep must leave the 75 coins alone, while Erase removes the keys
// themselves rather than setting them to 0, and the player remains in the shop.
TEST_F(EconomyConsole, TheCollectionShowsTheLifetimeMassAndTheResetEmptiesEverything) {
    expectSteps({
        {"store set TotalSizeGained float 21.5", "ok"},
        {"store set Coins int 75", "ok"},
        {"seconds 1.2", "ok"},
        {"click Canvas/MainPanel/Collection", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "TotalMass"},
        {"text Canvas/Total", "Total Mass: 21.5"},
        {"text Canvas/Next", "Next Mass Target:30"},
        {"get Shelves/Stand2/Trophy/Shaft MeshRenderer enabled", "true"},
        {"get Shelves/Stand3/Trophy/Globe MeshRenderer enabled", "false"},
        {"click Canvas/Back", "clicked"},
        {"seconds 1.2", "ok"},
        {"click Canvas/MainPanel/Shop", "clicked"},
        {"seconds 1.2", "ok"},
        {"click Canvas/UpgradesPanel/Reset", "clicked"},
        {"active Canvas/ConfirmPanel", "true"},
        {"click Canvas/ConfirmPanel/Box/Keep", "clicked"},
        {"store get Coins", "75"},
        {"click Canvas/UpgradesPanel/Reset", "clicked"},
        {"click Canvas/ConfirmPanel/Box/Erase", "clicked"},
        {"store has TotalSizeGained", "false"},
        {"store has Coins", "false"},
        {"seconds 1.2", "ok"},
        {"scene", "Shop"},
        {"text Canvas/UpgradesPanel/Balance/Text", "Coins: 0"},
    });
}

}  // namespace
}  // namespace glom
