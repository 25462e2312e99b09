// The snake screen as shipped: the step timer, turning, growing and scoring, food placement,
// contacts with food, borders and the body, and the stored best score.
#include <cmath>
#include <map>
#include <vector>

#include <SDL2/SDL.h>

#include "engine/platform/input.h"
#include "engine/render/render.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "game/minigames/minigame_screen.h"
#include "game/minigames/snake.h"
#include "tests/game/minigames/minigame_fixture.h"

namespace glom::minigametest {
namespace {

// Runs the shipped snake scene and lets tests drive it in two ways: through game time, with step()
// and run(), or by calling Move, Spawn and GameOver directly and setting the snake's public state
// by hand. The pointers to the snake and the spawner belong to the loaded scene, so a reload has
// to go through start(), which fetches them again and notes the new starting time. step() relies
// on that time to find the next move.
class SnakeGame : public MiniGameScene {
protected:
    void SetUp() override {
        MiniGameScene::SetUp();
        start();
    }
    // (Re)loads the screen; its timers count from the first frame, where the head starts.
    void start() {
        load("Snake");
        started = world.time().time;
        snake = &comp<Snake>("Snake");
        spawner = &comp<SnakeFoodSpawn>("FoodSpawner");
    }
    Vec2 head() { return Vec2(obj("Snake").transform().position()); }
    std::vector<Vec2> body() {
        std::vector<Vec2> out;
        for (auto& s : snake->tail) out.push_back(Vec2(s->transform().position()));
        return out;
    }
    // Runs to just after the next timed step (every 0.3 s from the start).
    void step() {
        const double since = world.time().time - started;
        // With 0.35 s gone, floor gives 1 and the next step is at 0.6 s, so 0.26 s are run. The
        // 1e-6 counts a time a rounding error short of a step as being on it, and the extra 0.01 s
        // makes sure the step has happened.
        const double next = (std::floor(since / 0.3 + 1e-6) + 1) * 0.3;
        run(next + 0.01 - since);
    }
    std::vector<SceneObject*> foods() {
        std::vector<SceneObject*> out;
        // Only live copies at the top level count; food already marked as destroyed is left out.
        for (SceneObject* r : world.roots())
            if (r->name() == "FoodTemplate" && !r->destroyed()) out.push_back(r);
        return out;
    }
    // Puts food on a chosen cell without the spawner, whose places are random.
    SceneObject& placeFood(Vec2 at) { return world.instantiate(obj("@FoodTemplate"), Vec3(at, 0), Quat(1, 0, 0, 0)); }

    double started = 0;
    Snake* snake = nullptr;
    SnakeFoodSpawn* spawner = nullptr;
};

TEST_F(SnakeGame, StepsEveryThirdOfASecondAndFoodComesAtThreeThenEveryFourSeconds) {
    EXPECT_EQ(text("Canvas/Highscore"), "Highscore: 0");
    EXPECT_FALSE(active("Canvas/LoseScreen"));
    const Vec2 start = head();
    // The runs stop just before and just after a due time. The step really is 0.3 s: by 0.32 s the
    // head has moved once, which a third of a second would not allow.
    run(0.28 - world.time().time);
    EXPECT_EQ(head(), start);
    run(0.04);
    EXPECT_EQ(head(), start + Vec2(1, 0));
    run(0.3);
    EXPECT_EQ(head(), start + Vec2(2, 0));

    // Straight on into the right-hand border; the food timer goes on after the game has ended.
    run(2.95 - world.time().time);
    EXPECT_TRUE(foods().empty());
    run(0.1);
    EXPECT_EQ(foods().size(), 1u);
    // The second food is due at 3 + 4 = 7 s, so the checks are made at 6.95 s and 7.05 s.
    run(6.95 - world.time().time);
    EXPECT_TRUE(snake->GameisOver);
    EXPECT_EQ(foods().size(), 1u);
    run(0.1);
    EXPECT_EQ(foods().size(), 2u);
}

TEST_F(SnakeGame, FoodLandsOnWholeNumbersWithZeroTwiceAsOftenAsAnyOther) {
    // The shipped field's markers sit at -8.5 and 8.5 both ways.
    std::map<int, int> xs, ys;
    const int draws = 9000;
    for (int i = 0; i < draws; ++i) {
        // Spawn is called directly, so no game time passes and no timer adds food of its own. The
        // fixture's fixed seed makes the draws the same on each run.
        spawner->Spawn();
        SceneObject& food = *world.roots().back();
        ASSERT_EQ(food.name(), "FoodTemplate");
        const Vec3 p = food.transform().position();
        ASSERT_EQ(p.x, std::trunc(p.x));
        ASSERT_EQ(p.y, std::trunc(p.y));
        ASSERT_EQ(p.z, 0);
        ++xs[static_cast<int>(p.x)];
        ++ys[static_cast<int>(p.y)];
        // Removing each food at once keeps 9000 objects from piling up in the scene.
        world.destroyImmediate(food);
    }
    for (const auto* counts : {&xs, &ys}) {
        ASSERT_EQ(counts->begin()->first, -8);
        ASSERT_EQ(counts->rbegin()->first, 8);
        ASSERT_EQ(counts->size(), 17u);
        // Truncation gathers (-1, 1) onto 0, twice the unit of any inner value; the outer values
        // get only the half unit between 8 and 8.5.
        const double unit = draws / 17.0;
        // The shares add up to 17 units: 2 for zero, 14 for the values up to 7 either way, and a
        // half for each 8. With 9000 draws a unit is about 529, so zero is expected about 1059
        // times and 8 about 265 times, each within 106.
        for (auto [v, n] : *counts) {
            const double want = v == 0 ? 2 * unit : std::abs(v) == 8 ? unit / 2 : unit;
            EXPECT_NEAR(n, want, unit * 0.2) << "value " << v;
        }
    }
}

TEST_F(SnakeGame, NoFoodWhileTheTemplateObjectItselfIsActiveInTheScene) {
    SceneObject& placed = placeFood(Vec2(3, 3));
    // The spawner now points at an object standing in the scene instead of the template asset, and
    // Spawn must add nothing. Setting the asset back shows that the same spawner still works.
    spawner->foodTemplate = &placed;
    const std::size_t before = world.roots().size();
    spawner->Spawn();
    EXPECT_EQ(world.roots().size(), before);
    spawner->foodTemplate = &obj("@FoodTemplate");
    spawner->Spawn();
    EXPECT_EQ(world.roots().size(), before + 1);
}

TEST_F(SnakeGame, TheBodyFollowsTheHeadAndGrowsWhereTheHeadWasAfterEating) {
    obj("Snake").transform().setPosition(Vec3(0, 0, 0));
    struct Case {
        const char* press;  // direction button pressed before the step
        bool ate;
        Vec2 head;
        std::vector<Vec2> body;  // next to the head first
        int score;
    };
    // Each row goes on from the one before. Without food the segments move up and the last cell is
    // freed: from (2, 0) with body (1, 0), Up gives (2, 1) with body (2, 0). With food the old
    // head cell is added in front and the others stay where they are, so the next Up gives (2, 1),
    // (2, 0).
    const Case cases[] = {
        {"Right", false, {1, 0}, {}, 0},
        {"Right", true, {2, 0}, {{1, 0}}, 1},
        {"Up", false, {2, 1}, {{2, 0}}, 1},
        {"Up", true, {2, 2}, {{2, 1}, {2, 0}}, 2},
        {"Left", false, {1, 2}, {{2, 2}, {2, 1}}, 2},
        {"Left", true, {0, 2}, {{1, 2}, {2, 2}, {2, 1}}, 3},
        {"Down", false, {0, 1}, {{0, 2}, {1, 2}, {2, 2}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        ASSERT_TRUE(comp<Button>(std::string("Canvas/Pad/") + c.press).click());
        // The flag is set by hand and Move called directly; no frame runs in between, so neither
        // the step timer nor a contact can interfere.
        snake->ate = c.ate;
        snake->Move();
        EXPECT_EQ(head(), c.head);
        EXPECT_EQ(body(), c.body);
        EXPECT_EQ(snake->snakeScore, c.score);
        EXPECT_FALSE(snake->ate);
    }
    for (auto& s : snake->tail) EXPECT_EQ(s->name(), "Tail");

    // A finished game stands still, eaten food or not.
    snake->GameisOver = true;
    snake->ate = true;
    snake->Move();
    EXPECT_EQ(head(), Vec2(0, 1));
    EXPECT_EQ(snake->tail.size(), 3u);
    EXPECT_EQ(snake->snakeScore, 3);
}

TEST_F(SnakeGame, DirectionButtonsAndKeysTurnAtTheNextStepReverseIncluded) {
    struct Case {
        const char* button;
        const char* hotkey;
        Vec2 dir;
    };
    const Case cases[] = {{"Up", "up", {0, 1}}, {"Left", "left", {-1, 0}}, {"Down", "down", {0, -1}}, {"Right", "right", {1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared before each press, so a direction left over from the previous press cannot pass
        // for this one.
        snake->dir = Vec2(0, 0);
        ASSERT_TRUE(comp<Button>(std::string("Canvas/Pad/") + c.button).click());
        EXPECT_EQ(snake->dir, c.dir);
        snake->dir = Vec2(0, 0);
        ASSERT_TRUE(interfaceOf(world).pressHotkey(c.hotkey));
        EXPECT_EQ(snake->dir, c.dir);
    }
    // Heading right, the reverse is taken like any other turn: the press alone does not move.
    step();
    const Vec2 at = head();
    // The press only sets the direction; the head leaves its cell at the next timed step. With no
    // body yet, the reverse hits nothing.
    snake->MoveLeft();
    EXPECT_EQ(head(), at);
    step();
    EXPECT_EQ(head(), at - Vec2(1, 0));
}

TEST_F(SnakeGame, FoodAppearingUnderTheHeadIsEatenAndTheNextStepGrows) {
    step();
    SceneObject& food = placeFood(head());
    // The Ref turns false once the object is destroyed, while the plain reference must not be used
    // after that.
    Ref<SceneObject> watch(&food);
    // Three frames are 0.05 s, far short of the next step, so the food is eaten by contact alone.
    // Score and body follow only when that step comes.
    frames(3);
    EXPECT_TRUE(snake->ate);
    EXPECT_FALSE(watch) << "eaten food is destroyed";
    EXPECT_FALSE(snake->GameisOver);
    step();
    EXPECT_EQ(snake->snakeScore, 1);
    EXPECT_EQ(snake->tail.size(), 1u);
    EXPECT_FALSE(snake->ate);
}

TEST_F(SnakeGame, FoodAheadIsEatenByWalkingIntoIt) {
    step();
    // Two cells ahead: the first step stops one short, the second lands on the food, and the third
    // adds the segment.
    placeFood(head() + Vec2(2, 0));
    step();
    EXPECT_FALSE(snake->ate);
    step();
    EXPECT_TRUE(snake->ate);
    EXPECT_TRUE(foods().empty());
    step();
    EXPECT_EQ(snake->snakeScore, 1);
    EXPECT_FALSE(snake->GameisOver) << "the new segment where the head was is no contact";
}

TEST_F(SnakeGame, EveryBorderAndTheBodyEndTheGame) {
    struct Case {
        const char* what;
        Vec2 from;
        const char* press;
    };
    // From the last cell inside the field (-8..8), one step into the border.
    const Case cases[] = {
        {"top", {2, 8}, "Up"}, {"bottom", {-3, -8}, "Down"}, {"left", {-8, 5}, "Left"}, {"right", {8, -1}, "Right"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A finished game stays finished, so each border needs a freshly loaded scene.
        start();
        step();
        // Moved just after a step, so nearly 0.3 s remain to show that the edge cell itself does
        // not end the game.
        obj("Snake").transform().setPosition(Vec3(c.from, 0));
        comp<Button>(std::string("Canvas/Pad/") + c.press).click();
        frames(3);
        EXPECT_FALSE(snake->GameisOver) << "the last cell inside is free";
        step();
        // The extra frames give the contact with the border time to be handled after the step.
        frames(2);
        EXPECT_TRUE(snake->GameisOver);
        EXPECT_TRUE(active("Canvas/LoseScreen"));
        EXPECT_EQ(text("Canvas/LoseScreen/Score"), "Score: 0");
    }

    // A body of four and a tight turn back into it.
    start();
    step();
    obj("Snake").transform().setPosition(Vec3(0, 0, 0));
    // Four steps with food take the head from (0, 0) to (4, 0), with the body on (3, 0) to (0, 0).
    for (int i = 0; i < 4; ++i) {
        snake->ate = true;
        step();
    }
    ASSERT_EQ(snake->snakeScore, 4);
    // Up brings the head to (4, 1) and Left to (3, 1), both free. Down then enters (3, 0), where
    // the fourth segment lies; a shorter body would already have left that cell. This is the
    // eighth step, at 2.4 s, before the first food at 3 s could change the score.
    for (const char* turn : {"Up", "Left"}) {
        comp<Button>(std::string("Canvas/Pad/") + turn).click();
        step();
        ASSERT_FALSE(snake->GameisOver) << turn;
    }
    comp<Button>("Canvas/Pad/Down").click();
    step();
    frames(2);
    EXPECT_TRUE(snake->GameisOver);
    EXPECT_EQ(text("Canvas/LoseScreen/Score"), "Score: 4");
}

TEST_F(SnakeGame, TheBestScoreIsStoredOnlyWhenBeaten) {
    struct Case {
        int stored;  // -1: never written
        int score;
        int after;  // -1: still absent
    };
    // A score of 0 does not beat a missing record, which counts as 0, so nothing is written. An
    // equal score leaves the stored one alone too.
    const Case cases[] = {{-1, 0, -1}, {-1, 1, 1}, {3, 3, 3}, {3, 4, 4}, {5, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stored " << c.stored << ", score " << c.score);
        world.store().deleteAll();
        if (c.stored >= 0) world.store().setInt(keys::SnakeHighscore, c.stored);
        // Saving here clears the dirty flag, so the check further down sees only what GameOver
        // changed.
        world.store().save();
        // The label takes up the stored value during a frame, hence one frame here and another
        // after the game is over.
        frames(1);
        EXPECT_EQ(text("Canvas/Highscore"), "Highscore: " + std::to_string(std::max(c.stored, 0)));
        snake->snakeScore = c.score;
        snake->GameOver();
        EXPECT_EQ(text("Canvas/LoseScreen/Score"), "Score: " + std::to_string(c.score));
        if (c.after < 0) {
            EXPECT_FALSE(world.store().has(keys::SnakeHighscore));
        } else {
            EXPECT_EQ(world.store().getInt(keys::SnakeHighscore), c.after);
        }
        EXPECT_FALSE(world.store().dirty()) << "a new best is saved at once";
        frames(1);
        EXPECT_EQ(text("Canvas/Highscore"), "Highscore: " + std::to_string(std::max(c.after, 0)));
    }
}

TEST_F(SnakeGame, WasdAndTheArrowKeysPressTheDirectionButtonsOncePerPress) {
    DesktopInput keys(world);
    struct Case {
        SDL_Scancode key;
        Vec2 dir;
    };
    const Case cases[] = {
        {SDL_SCANCODE_W, {0, 1}},  {SDL_SCANCODE_A, {-1, 0}},    {SDL_SCANCODE_S, {0, -1}},    {SDL_SCANCODE_D, {1, 0}},
        {SDL_SCANCODE_UP, {0, 1}}, {SDL_SCANCODE_LEFT, {-1, 0}}, {SDL_SCANCODE_DOWN, {0, -1}}, {SDL_SCANCODE_RIGHT, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = c.key;
        snake->dir = Vec2(0, 0);
        keys.handle(e);
        EXPECT_EQ(snake->dir, c.dir);
        // Held down, the key repeats: no further press.
        snake->dir = Vec2(0, 0);
        // SDL marks the events of a held key with repeat. The direction was cleared, so staying at
        // zero shows that no second press was made.
        e.key.repeat = 1;
        keys.handle(e);
        EXPECT_EQ(snake->dir, Vec2(0, 0));
        // The key is released before the next case, so no two keys are held at once.
        e.type = SDL_KEYUP;
        e.key.repeat = 0;
        keys.handle(e);
    }
}

TEST_F(SnakeGame, TheWholeFieldIsOnScreenBesideOrAboveThePadOnWideAndTallScreens) {
    Camera& camera = comp<Camera>("Camera");
    FieldCamera& fit = comp<FieldCamera>("Camera");
    for (Vec2 screen : {Vec2(1280, 720), Vec2(720, 1280), Vec2(1920, 1080), Vec2(1080, 2400), Vec2(1024, 768)}) {
        SCOPED_TRACE(::testing::Message() << screen.x << "x" << screen.y);
        // The camera has to be fitted before its projection is read, since the matrix below is
        // meant for this screen shape.
        fit.fitTo(screen);
        const Mat4 vp = camera.projection(screen.x / screen.y) * camera.view();
        // The outer corners of the borders, in screen pixels (origin bottom-left).
        UiRect field{Vec2(1e9f), Vec2(-1e9f)};
        // The last free cell is 8 and the border is centred on 9, which puts its outer edge at
        // 9.5.
        for (float x : {-9.5f, 9.5f})
            for (float y : {-9.5f, 9.5f}) {
                const Vec4 clip = vp * Vec4(x, y, 0, 1);
                // Dividing by w gives -1 to 1, halving and adding 0.5 gives 0 to 1, and the screen
                // size turns that into pixels: 0 on a width of 1280 becomes 640.
                const Vec2 px = (Vec2(clip) / clip.w * 0.5f + 0.5f) * screen;
                field.min = glm::min(field.min, px);
                field.max = glm::max(field.max, px);
            }
        EXPECT_GE(field.min.x, 0);
        EXPECT_GE(field.min.y, 0);
        EXPECT_LE(field.max.x, screen.x);
        EXPECT_LE(field.max.y, screen.y);
        // On 1280x720 the field has to be wider than 288 pixels; without this a tiny field would
        // pass the checks above.
        EXPECT_GT(field.size().x, 0.4f * std::min(screen.x, screen.y)) << "a field too small to play";
        for (const char* w : {"Canvas/Pad/Up", "Canvas/Pad/Down", "Canvas/Pad/Left", "Canvas/Pad/Right", "Canvas/Back",
                              "Canvas/Highscore", "Canvas/Help"}) {
            const UiRect r = screenRect(obj(w), screen);
            EXPECT_FALSE(r.overlaps(field)) << w << " covers the field";
            EXPECT_TRUE(r.min.x >= 0 && r.min.y >= 0 && r.max.x <= screen.x && r.max.y <= screen.y) << w << " is cut off";
        }
        // Thumb-sized: at least a ninth of the screen's short side.
        const UiRect up = screenRect(obj("Canvas/Pad/Up"), screen);
        // On a short side of 720 pixels, this asks for at least 80 both ways.
        EXPECT_GE(std::min(up.size().x, up.size().y), std::min(screen.x, screen.y) / 9);
    }
}

}  // namespace
}  // namespace glom::minigametest
