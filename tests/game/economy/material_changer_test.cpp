// The ball's look: the stored choice applied at the start, the 25 handlers by name, the target
// picked by index, and the scene contracts of the shop and the changer.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/schema_json.h"
#include "engine/render/render.h"
#include "game/common/store_keys.h"
#include "game/economy/material_changer.h"
#include "tests/game/economy/economy_room.h"

namespace glom::economytest {
namespace {

// Fixture around MaterialRoom, a scene with a changer and the two targets Left and Right. The
// tests compare material pointers, so a look passes only if it is the very entry of the changer's
// list, not an equal copy.
class BallLook : public EconomyRoom {
protected:
    void open() {
        // load() runs the first frame, so the stored choice has been applied on return. The
        // pointer belongs to the loaded scene and has to be fetched again after each load.
        load("MaterialRoom");
        changer = &comp<MaterialChanger>("Changer");
    }
    const Material* shown(const char* target) { return comp<MeshRenderer>(target).sharedMaterial().get(); }
    // Counts from 0, while the handler names count from 1: Material_7 applies entry(6).
    const Material* entry(int k) { return changer->Material[static_cast<std::size_t>(k)].get(); }

    MaterialChanger* changer = nullptr;
};

TEST_F(BallLook, ANewPlayerGetsTheFirstMaterialAndItIsStored) {
    open();
    EXPECT_EQ(shown("Right"), entry(0));
    // The fallback of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(store().getInt(keys::MaterialSelected, -1), 0);
    // A clean store shows that the start also saved the choice, not just set it.
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(changer->MaterialSelected, 0);
}

TEST_F(BallLook, EveryHandlerAppliesItsEntryAndStoresItsIndex) {
    open();
    for (int n = 1; n <= 25; ++n) {
        call(*changer, "Material_" + std::to_string(n));
        ASSERT_EQ(shown("Right"), entry(n - 1)) << n;
        ASSERT_EQ(store().getInt(keys::MaterialSelected), n - 1);
        ASSERT_FALSE(store().dirty());
    }
    EXPECT_EQ(changer->MaterialSelected, 0) << "the handlers leave the field as the start read it";
}

TEST_F(BallLook, TheTwentyFifthButtonSticksForTheNextSceneStart) {
    open();
    ASSERT_TRUE(comp<Button>("Canvas/Material25").click());
    EXPECT_EQ(shown("Right"), entry(24));
    EXPECT_EQ(store().getInt(keys::MaterialSelected), 24);
    // Loading again replaces the scene but keeps the World's store, so the 24 read below can only
    // have come from there. The changer's field follows because it is filled at the start.
    open();
    EXPECT_EQ(shown("Right"), entry(24));
    EXPECT_EQ(changer->MaterialSelected, 24);
}

TEST_F(BallLook, OnlyTheTargetAtTheIndexChanges) {
    open();
    const Material* left = shown("Left");
    call(*changer, "Material_7");
    EXPECT_EQ(shown("Left"), left);
    EXPECT_EQ(shown("Right"), entry(6));
}

// Valid indices run from 0 to 24, so 25 and -1 are the nearest values outside on either side. The
// bad value must stay in the store, neither clamped nor replaced by 0.
TEST_F(BallLook, AStoredChoiceOutsideTheRangeAppliesAndStoresNothing) {
    for (int stored : {25, -1, 1000}) {
        store().setInt(keys::MaterialSelected, stored);
        store().save();
        std::string error;
        // Loads by hand instead of through open(), because the material has to be noted after the
        // load and before the first frame runs the start hooks.
        ASSERT_TRUE(world.loadScene("MaterialRoom", &error)) << error;
        const Material* before = shown("Right");
        frames(1);
        changer = &comp<MaterialChanger>("Changer");
        EXPECT_EQ(shown("Right"), before) << stored;
        EXPECT_EQ(changer->MaterialSelected, stored);
        EXPECT_EQ(store().getInt(keys::MaterialSelected), stored);
    }
}

// --- scene contracts ----------------------------------------------------------------------------

TEST_F(BallLook, ScenesBreakingTheShopOrChangerContractAreRefusedNamingTheObject) {
    // Builds small scenes in memory, each breaking one rule, and expects the load to fail with a
    // message naming the object at fault.
    auto materials = [](int n) {
        Json a = Json::array();
        for (int k = 0; k < n; ++k) a.push_back({{"color", {0.1, 0.2, 0.3, 1}}});
        return a;
    };
    // Takes the component by value, so adding the type leaves the caller's data alone. Ball has a
    // renderer and Plain has none, which the third case relies on.
    auto changerScene = [&](Json changer) {
        changer["type"] = "MaterialChanger";
        return Json{{"objects",
                     {{{"name", "Ball"}, {"components", {{{"type", "MeshRenderer"}}}}},
                      {{"name", "Plain"}},
                      {{"name", "Changer"}, {"components", {changer}}}}}};
    };
    auto item = [](const char* name, const char* key) {
        return Json{{"name", name}, {"components", {{{"type", "ShopControlScript"}, {"isSoldName", key}}}}};
    };
    // Each case breaks a single rule. With one target the only valid i is 0, so i = 1 is the
    // smallest index too far. For a repeated key the second item is blamed and the first is named
    // as its owner.
    const struct {
        const char* what;
        Json doc;
        const char* message;
    } cases[] = {
        {"24 materials", changerScene({{"Changing", {"Ball"}}, {"Material", materials(24)}}),
         "object 'Changer': MaterialChanger: Material has 24 entries, expected 25"},
        {"index past the targets", changerScene({{"Changing", {"Ball"}}, {"i", 1}, {"Material", materials(25)}}),
         "object 'Changer': MaterialChanger: i is 1 but Changing has 1 entries"},
        {"target without renderer", changerScene({{"Changing", {"Ball", "Plain"}}, {"i", 1}, {"Material", materials(25)}}),
         "object 'Changer': MaterialChanger: Changing[1] 'Plain' has no MeshRenderer"},
        {"item without key", Json{{"objects", {item("Item", "")}}},
         "object 'Item': ShopControlScript: isSoldName is empty; every item needs its own store key"},
        {"two items, one key", Json{{"objects", {item("Red", "RedSold"), item("Blue", "RedSold")}}},
         "object 'Blue': ShopControlScript: isSoldName 'RedSold' is already the key of 'Red'"},
    };
    const auto dir = std::filesystem::temp_directory_path() / ("glom-economy-contract-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    world.addSceneFolder(dir);
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before loadScene reads it.
    auto write = [&](const char* name, const Json& doc) { std::ofstream(dir / (std::string(name) + ".json")) << doc.dump(); };
    // A scene has to be running first, so that the loop can check that a refused load leaves it in
    // place.
    open();
    for (const auto& c : cases) {
        write("Broken", c.doc);
        std::string error;
        EXPECT_FALSE(world.loadScene("Broken", &error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("Broken.json"), std::string::npos) << error;
        EXPECT_EQ(world.sceneName(), "MaterialRoom") << "the running scene stays";
    }
    // The counterpart of the first case, with 25 materials instead of 24. It shows that the scenes
    // above are refused for the broken rule and not for the way they are built.
    write("Good", changerScene({{"Changing", {"Ball"}}, {"Material", materials(25)}}));
    std::string error;
    EXPECT_TRUE(world.loadScene("Good", &error)) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace glom::economytest
