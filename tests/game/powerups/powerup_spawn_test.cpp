// The power-up spawner's timetable, its limit, despawning, the survival list and the scenes it
// refuses; the spinning marker's rates and spin, and the live count it keeps.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "game/flow/game_mode.h"
#include "game/powerups/powerup_spawn.h"
#include "tests/game/powerups/json_scene.h"

namespace glom::scenetest {
namespace {

// Only the start of the line: the index drawn follows it, so this is matched as a prefix, while
// the limit line below is matched through the log's own count.
const char* const kSpawnLine = "Powerup Spawned From Template Index #";
const char* const kLimitLine = "Too many powerups, trying next spawn time";

// The same object description serves as a template and as an object placed directly in a scene.
// With rotate false it has no PowerupRotate, which is what the refusal test needs.
Json marker(const std::string& name, const std::string& tag, bool rotate = true) {
    Json m = {{"name", name}, {"tag", tag}, {"components", Json::array()}};
    if (rotate) m["components"].push_back({{"type", "PowerupRotate"}});
    return m;
}

// Two spawn points (one turned), two normal templates, three survival ones (the third is never
// drawn: its index lies past the normal list).
Json spawnerScene(const Json& fields = Json::object(), const Json& extraObjects = Json::array()) {
    Json spawner = {{"type", "PowerupSpawn"},
                    {"powerupSpawnPoints", {"Points/P0", "Points/P1"}},
                    {"powerupTemplates", {"@SizeUpMarker", "@SpeedUpMarker"}},
                    {"powerupTemplatesSurvival", {"@HalfMarker", "@DoubleMarker", "@CategoryMarker"}}};
    // Each given field replaces the default outright and lists are not merged, so a survival list
    // of one template really leaves just one.
    spawner.update(fields);
    Json doc = {{"templates",
                 {marker("SizeUpMarker", "SizeUp"), marker("SpeedUpMarker", "SpeedUp"),
                  marker("HalfMarker", "SurvivalHalfReduce"), marker("DoubleMarker", "DoubleAbsorb"),
                  marker("CategoryMarker", "CategoryPowerup"), marker("PlainMarker", "SizeDown", false)}},
                {"objects",
                 {{{"name", "Points"},
                   {"children",
                    {{{"name", "P0"}, {"position", {4, 1, 2}}, {"rotation", {0, 90, 0}}},
                     {{"name", "P1"}, {"position", {-6, 1, 8}}, {"rotation", {0, 0, 30}}}}}},
                  {{"name", "Spawner"}, {"components", {spawner}}}}}};
    for (const Json& o : extraObjects) doc["objects"].push_back(o);
    return doc;
}

std::size_t spawnLines() {
    std::size_t n = 0;
    // Compares the beginning of each line, because the index at its end varies.
    for (const Log::Line& l : log().lines())
        if (l.text.rfind(kSpawnLine, 0) == 0) ++n;
    return n;
}

class PowerupSpawning : public JsonScene {
protected:
    PowerupSpawn& spawner() { return comp<PowerupSpawn>("Spawner"); }
    // The placed power-ups (and any placed by hand), in the order they were made.
    std::vector<SceneObject*> live() {
        // Finds power-ups by their marker component, so hand-placed ones are included. The
        // pointers are plain and must not be kept over a frame that may destroy the objects.
        std::vector<SceneObject*> out;
        for (PowerupRotate* r : world.findComponents<PowerupRotate>()) out.push_back(&r->object());
        return out;
    }
    // Steps frames until the number of live power-ups changes; returns the game time then.
    double untilPlaced(double giveUpAt) {
        // The limit is a game time, not a duration, and -1 means nothing changed before it. A
        // removal ends the wait as well as a placement, so callers choose spans in which only one
        // of them is due.
        const std::size_t before = live().size();
        while (world.time().time < giveUpAt) {
            world.frame(kFrame);
            if (live().size() != before) return world.time().time;
        }
        return -1;
    }
};

TEST_F(PowerupSpawning, FirstPassAtOnceThenOnePowerupEveryTenSecondsAtASpawnPointAtTheTop) {
    load(spawnerScene());
    // Values in a braced list are worked out from left to right, so the three waits run in order:
    // the first ends at about 0.017 s, the next near 10.017 and 20.017.
    const double times[] = {untilPlaced(1), untilPlaced(12), untilPlaced(22)};
    EXPECT_NEAR(times[0], kFrame, 1e-6);  // the level's first frame
    EXPECT_NEAR(times[1], kFrame + 10, 2 * kFrame);
    EXPECT_NEAR(times[2], kFrame + 20, 2 * kFrame);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 3);
    EXPECT_EQ(spawnLines(), 3u);

    // The newest copy, checked in the frame it appeared (before its spin turned it).
    const PowerupSpawn& s = spawner();
    // The newest copy is the last one, since live() keeps the order of creation. It is compared
    // with the point that the drawn index names.
    SceneObject* copy = live().back();
    const SceneObject& point = obj(s.index == 0 ? "Points/P0" : "Points/P1");
    EXPECT_EQ(s.currentPowerupSpawn.get(), &point);
    EXPECT_EQ(s.currentPowerupPosition.get(), &point.transform());
    EXPECT_EQ(copy->parent(), nullptr);
    EXPECT_NEAR(glm::distance(copy->transform().position(), point.transform().position()), 0, 1e-5);
    // A quaternion and its negative describe the same rotation, so the size of the dot product is
    // compared with 1.
    EXPECT_NEAR(std::abs(glm::dot(copy->transform().rotation(), point.transform().rotation())), 1, 1e-5);
    EXPECT_EQ(copy->tag(), s.powerupSelected == 0 ? "SizeUp" : "SpeedUp");
    EXPECT_EQ(log().lines().back().text, kSpawnLine + std::to_string(s.powerupSelected));

    // Nothing new between passes.
    runUntil(29.9);
    EXPECT_EQ(live().size(), 3u);
}

TEST_F(PowerupSpawning, TheTenthIsPlacedWithBothLinesAndAtTheLimitOnlyTheLimitLine) {
    load(spawnerScene());
    frames(1);
    // The count is set by hand while one power-up is alive, so the pass at 10 s raises it from 9
    // to the limit of 10 and writes both lines.
    PowerupSpawn::currentPowerupAmount = 9;
    log().clear();
    untilPlaced(11);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 10);
    EXPECT_EQ(spawnLines(), 1u);
    EXPECT_EQ(log().count(kLimitLine), 1u);

    log().clear();
    // Reaches past the pass at about 20.017 s. Two objects are alive and still nothing is placed,
    // which shows that the limit is held against the counter and not against the objects found in
    // the world.
    runUntil(20.5);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 10);
    EXPECT_EQ(live().size(), 2u);
    EXPECT_EQ(spawnLines(), 0u);
    EXPECT_EQ(log().count(kLimitLine), 1u);
}

TEST_F(PowerupSpawning, AnUntakenPowerupGoesAfterSixtySecondsAndTheNextPassPlacesANewOne) {
    load(spawnerScene({{"powerupLimit", 1}}));
    frames(1);
    ASSERT_EQ(live().size(), 1u);
    const Ref<SceneObject> first(live().front());
    // Stops a tenth of a second short of the despawn time; the check after the next step is a
    // tenth past it, so the removal must fall between the two.
    runUntil(kFrame + 59.9);
    EXPECT_TRUE(first);
    EXPECT_EQ(spawnLines(), 1u);
    EXPECT_GE(log().count(kLimitLine), 5u);  // the passes at 10 to 50 s found the limit reached
    runUntil(kFrame + 60.1);
    EXPECT_FALSE(first);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 0);
    // The passes keep their ten-second beat and do not follow the removal. None has placed a copy
    // by 60.1 s, so the new one comes with the pass at about 70.
    const double again = untilPlaced(75);
    EXPECT_NEAR(again, kFrame + 70, 2 * kFrame);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 1);
}

TEST_F(PowerupSpawning, PowerupsPlacedByHandLowerTheCountBelowZeroSoMoreThanTheLimitAreAlive) {
    Json hand = marker("Hand1", "SizeUp");
    Json hand2 = marker("Hand2", "SpeedUp");
    load(spawnerScene({{"powerupLimit", 1}}, {hand, hand2}));
    frames(1);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 1);  // the hand-placed ones never raised it
    // Destroying a hand-placed power-up takes the count from 1 to 0 although it was never added.
    // The call on Hand2 below lowers it to -1 while Hand2 itself stays alive.
    world.destroy(obj("Hand1"));
    frames(1);
    comp<PowerupRotate>("Hand2").PowerupAmount();  // a scene binding lowers it the same way
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, -1);

    // These two passes raise the count from -1 to 0 and then to 1, the limit. With the first copy
    // that makes three from the spawner, and the pass at about 30 s writes only the limit line.
    untilPlaced(11);
    untilPlaced(21);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 1);
    EXPECT_EQ(live().size(), 4u);  // three placed by the spawner with a limit of 1, and Hand2
    log().clear();
    runUntil(30.5);
    EXPECT_EQ(live().size(), 4u);
    EXPECT_EQ(log().count(kLimitLine), 1u);
}

TEST_F(PowerupSpawning, LeavingTheLevelLowersTheCountForEveryPowerupAndTheNextLevelStartsAtZero) {
    load(spawnerScene());
    runUntil(25);
    ASSERT_EQ(PowerupSpawn::currentPowerupAmount, 3);
    // Loading another scene destroys the three placed power-ups, and each one lowers the count,
    // which brings 3 back to 0.
    load(Json{{"objects", {{{"name", "Empty"}}}}});
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 0);
    // A false leftover value: the spawner has to start from zero, so its first pass gives 1 and
    // not 8.
    PowerupSpawn::currentPowerupAmount = 7;
    load(spawnerScene());
    frames(1);
    EXPECT_EQ(PowerupSpawn::currentPowerupAmount, 1);
}

TEST_F(PowerupSpawning, InSurvivalModeTheCopyComesFromTheSurvivalListAtTheIndexDrawnOverTheNormalList) {
    GameMode::isSurvivalMode = true;
    // Thirty passes take about 300 s, so the limit and the despawn time are raised far enough that
    // every copy is still alive for the comparison at the end.
    load(spawnerScene({{"powerupLimit", 100}, {"powerupDespawnTime", 1000}}));
    std::vector<std::string> expected;
    for (int pass = 0; pass < 30; ++pass) {
        // Eleven seconds cover one ten-second pass but not two, so each round records a single
        // draw.
        untilPlaced(world.time().time + 11);
        // The normal list has two entries, so the index is 0 or 1 and picks the first or second
        // survival template. The third, CategoryMarker, can never appear.
        expected.push_back(spawner().powerupSelected == 0 ? "SurvivalHalfReduce" : "DoubleAbsorb");
        ASSERT_LT(spawner().powerupSelected, 2);
    }
    std::vector<std::string> tags;
    for (SceneObject* o : live()) tags.push_back(o->tag());
    EXPECT_EQ(tags, expected);
    // Both kinds must occur, otherwise an index stuck at one value would pass the comparison
    // above.
    EXPECT_NE(std::count(tags.begin(), tags.end(), "DoubleAbsorb"), 0);
    EXPECT_NE(std::count(tags.begin(), tags.end(), "SurvivalHalfReduce"), 0);
}

TEST_F(PowerupSpawning, ASpawnerThatWouldIndexPastAListOrPlaceUncountedCopiesIsRefusedAtLoad) {
    struct Case {
        const char* what;
        Json fields;
        const char* message;
    };
    const Case cases[] = {
        {"no spawn points", {{"powerupSpawnPoints", Json::array()}}, "PowerupSpawn.powerupSpawnPoints is empty"},
        {"no templates", {{"powerupTemplates", Json::array()}}, "PowerupSpawn.powerupTemplates is empty"},
        {"short survival list",
         {{"powerupTemplatesSurvival", {"@HalfMarker"}}},
         "PowerupSpawn.powerupTemplatesSurvival holds 1 templates, fewer than the 2 of powerupTemplates"},
        {"template without a marker",
         {{"powerupTemplates", {"@SizeUpMarker", "@PlainMarker"}}},
         "PowerupSpawn.powerupTemplates[1] '@PlainMarker' has no PowerupRotate"},
        {"survival template without a marker",
         {{"powerupTemplatesSurvival", {"@HalfMarker", "@DoubleMarker", "@PlainMarker"}}},
         "PowerupSpawn.powerupTemplatesSurvival[2] '@PlainMarker' has no PowerupRotate"},
        {"empty spawn point",
         {{"powerupSpawnPoints", {"Points/P0", nullptr}}},
         "PowerupSpawn.powerupSpawnPoints[1] names no object"},
    };
    // A valid scene is loaded first, so that each refused load can be shown to leave it running.
    load(Json{{"objects", {{{"name", "Before"}}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(tryLoad(spawnerScene(c.fields), &error));
        // The message has to name the file and the object as well as the fault, so the two parts
        // are checked apart.
        EXPECT_NE(error.find("Scene.json: object 'Spawner': "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(world.find("Before"), nullptr);  // the running scene stays
    }
}

TEST_F(PowerupSpawning, AListEmptiedWhileRunningIsReportedAndTheTimerGoesOn) {
    load(spawnerScene());
    frames(1);
    spawner().powerupSpawnPoints.clear();
    // Covers the pass at about 10 s and no other, so exactly one error is expected: the lists are
    // checked again at a pass, not in each frame.
    runUntil(10.5);
    std::size_t errors = 0;
    for (const Log::Line& l : log().lines())
        if (l.level == Log::Level::Error && l.text.find("powerupSpawnPoints is empty") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 1u);
    spawner().powerupSpawnPoints = {&obj("Points/P1")};
    // The wait gives -1 if nothing is placed, so a positive time shows that the pass at about 20 s
    // still came and used the refilled list.
    EXPECT_GT(untilPlaced(21), 0);
}

// --- the marker ---------------------------------------------------------------------------------

class Marker : public PowerupSpawning {
protected:
    void SetUp() override {
        PowerupSpawning::SetUp();
        // The scene holds a single marker and no spawner, so no other power-up takes draws from
        // the generator or changes the count.
        load(Json{{"objects", {{{"name", "Spinner"}, {"rotation", {0, 90, 0}}, {"components", {{{"type", "PowerupRotate"}}}}}}}});
    }
    PowerupRotate& spinner() { return comp<PowerupRotate>("Spinner"); }
    Vec3 rates() { return Vec3(spinner().X, spinner().Y, spinner().Z); }
};

TEST_F(Marker, RatesAreDrawnAtOnceThenEveryFiveSecondsAsWholeDegreesFrom0To49InXYZOrder) {
    // Matches the seed of 1 set by the base SetUp. The replica stays in step only while nothing
    // but the marker draws, so another random user in this scene would break the comparison.
    Random replica(1);
    auto nextThree = [&] {
        // X and Y are drawn in statements of their own because C++ leaves the order of function
        // arguments open. The draw for Z can stay in the call, as the other two are done by then.
        const float x = static_cast<float>(replica.range(0, 50));
        const float y = static_cast<float>(replica.range(0, 50));
        return Vec3(x, y, static_cast<float>(replica.range(0, 50)));
    };
    frames(1);
    EXPECT_EQ(rates(), nextThree());
    const Vec3 first = rates();
    runUntil(4.95);
    EXPECT_EQ(rates(), first);
    runUntil(5.05);
    EXPECT_EQ(rates(), nextThree());

    // Both start outside the allowed range, so the first rate replaces them. A hundred redraws of
    // three rates give 300 samples, enough to expect values in the lowest five and the highest
    // five of the fifty.
    float lowest = 50, highest = -1;
    for (int redraw = 0; redraw < 100; ++redraw) {
        runUntil(world.time().time + 5);
        for (float r : {spinner().X, spinner().Y, spinner().Z}) {
            EXPECT_EQ(r, std::floor(r));
            lowest = std::min(lowest, r);
            highest = std::max(highest, r);
        }
    }
    EXPECT_GE(lowest, 0);
    EXPECT_LE(highest, 49);
    EXPECT_GE(highest, 45);  // the whole range is used, not a part of it
    EXPECT_LE(lowest, 4);
}

TEST_F(Marker, SpinsAboutItsOwnAxesByTheRatesTimesTheFrameTime) {
    const Vec3 axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The first frame makes the marker draw its rates; setting them earlier would be undone by
    // that draw. The three rounds end near 1.5 s, before the redraw at 5 s.
    frames(1);
    for (const Vec3& axis : axes) {
        SCOPED_TRACE(axis.x ? "x" : axis.y ? "y" : "z");
        spinner().X = 30 * axis.x;
        spinner().Y = 30 * axis.y;
        spinner().Z = 30 * axis.z;
        const Quat start = obj("Spinner").transform().rotation();
        frames(30);  // half a second, well before the next redraw
        // Thirty degrees a second for half a second is 15 degrees. Multiplying on the right turns
        // about the object's own axes, which matters because it starts turned by 90 degrees about
        // Y.
        const Quat expected = start * quatFromEuler(axis * 15.0f);
        EXPECT_NEAR(std::abs(glm::dot(obj("Spinner").transform().rotation(), expected)), 1, 1e-5);
    }
    // The same spin while the game is paused turns nothing.
    world.time().timeScale = 0;
    // The rate of 30 about Z is still set from the last round, so a spin that ignored the time
    // scale would turn 15 degrees here and fail the check.
    const Quat paused = obj("Spinner").transform().rotation();
    frames(30);
    EXPECT_NEAR(std::abs(glm::dot(obj("Spinner").transform().rotation(), paused)), 1, 1e-6);
}

}  // namespace
}  // namespace glom::scenetest
