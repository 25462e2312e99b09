/*
 * Runs a grid snake and its food. A repeating timer drives Move, while button presses and trigger
 * contacts between steps only leave state behind for it: the direction, and the flag that food was
 * eaten. The best score lives in the store, is re-read every frame and is written back when a
 * finished game beats it. Food arrives on a separate timer and is recognised by the start of its
 * object name.
 */
#include "game/minigames/snake.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

// --- Snake -------------------------------------------------------------------------------------

void Snake::onStart() {
    GameisOver = false;
    snakeScore = 0;
    // The first step comes after 0.3 s, so the head rests briefly at its starting place.
    invokeRepeating("Move", 0.3f, 0.3f);
    // The buttons may outlive this head (a head destroyed by the scene): listeners check first.
    Ref<Snake> self(this);
    Up->addListener([self] {
        if (self) self->MoveUp();
    });
    Down->addListener([self] {
        if (self) self->MoveDown();
    });
    Left->addListener([self] {
        if (self) self->MoveLeft();
    });
    Right->addListener([self] {
        if (self) self->MoveRight();
    });
}

void Snake::onUpdate() {
    // Read every frame because GameOver compares against this copy; after a new best is stored,
    // the next update brings the copy level with it.
    snakeHighscore = world().store().getInt(keys::SnakeHighscore, keys::SnakeHighscoreDefault);
    snakeHighscoreText->setText("Highscore: " + formatInt(snakeHighscore));
}

// Example: with the head at (3,0) going right and the body at (2,0), (1,0), the head goes to (4,0)
// and the tip jumps from (1,0) to (3,0). Had it just eaten, (1,0) would stay and a new segment
// would appear at (3,0). The segments in between never move.
void Snake::Move() {
    if (GameisOver) return;
    // A segment destroyed by something else leaves the body rather than breaking every step.
    std::erase_if(tail, [](const Ref<SceneObject>& s) { return !s; });

    Transform& head = transform();
    // Taken before the head moves, since this is the spot the body has to fill.
    const Vec3 was = head.position();
    head.setPosition(was + Vec3(dir.x, dir.y, 0));

    if (ate) {
        SceneObject& segment = world().instantiate(*tailTemplate, was, Quat(1, 0, 0, 0));
        tail.insert(tail.begin(), Ref<SceneObject>(&segment));
        // Cleared once the segment exists. Being a flag and not a count, it gives one segment and
        // one point per step however many foods were touched before it.
        ate = false;
        ++snakeScore;
    } else if (!tail.empty()) {
        // Holds its own reference, because the list entry it came from is erased before the tip
        // goes back in at the front.
        Ref<SceneObject> tip = tail.back();
        tip->transform().setPosition(was);
        tail.erase(tail.end() - 1);
        tail.insert(tail.begin(), tip);
    }
}

// A turn only changes the direction for the next step, so of several presses between two steps the
// last one counts.
void Snake::MoveUp() { dir = Vec2(0, 1); }
void Snake::MoveDown() { dir = Vec2(0, -1); }
void Snake::MoveLeft() { dir = Vec2(-1, 0); }
void Snake::MoveRight() { dir = Vec2(1, 0); }

void Snake::onTriggerEnter2D(Collider2D& other) { touched(other.object()); }

void Snake::touched(SceneObject& other) {
    // A prefix test, so a name with more text after "FoodTemplate" still counts as food.
    if (std::string_view(other.name()).starts_with("FoodTemplate")) {
        ate = true;
        world().destroy(other);
        return;
    }
    GameOver();
}

void Snake::GameOver() {
    loseScreen->setActive(true);
    snakeScoreText->setText("Score: " + formatInt(snakeScore));
    // Strictly greater: equalling the best writes nothing.
    if (snakeScore > snakeHighscore) {
        Store& store = world().store();
        store.setInt(keys::SnakeHighscore, snakeScore);
        store.save();
    }
    GameisOver = true;
}

static const TypeRegistration<Snake> snakeReg("Snake", [](auto& t) {
    t.field("dir", &Snake::dir);
    t.field("Up", &Snake::Up);
    t.field("Down", &Snake::Down);
    t.field("Left", &Snake::Left);
    t.field("Right", &Snake::Right);
    t.field("tail", &Snake::tail);
    t.field("ate", &Snake::ate);
    t.field("tailTemplate", &Snake::tailTemplate);
    t.field("loseScreen", &Snake::loseScreen);
    t.field("snakeScore", &Snake::snakeScore);
    t.field("snakeHighscore", &Snake::snakeHighscore);
    t.field("snakeScoreText", &Snake::snakeScoreText);
    t.field("snakeHighscoreText", &Snake::snakeHighscoreText);
    t.field("GameisOver", &Snake::GameisOver);
    t.op("Move", &Snake::Move);
    t.op("MoveUp", &Snake::MoveUp);
    t.op("MoveDown", &Snake::MoveDown);
    t.op("MoveLeft", &Snake::MoveLeft);
    t.op("MoveRight", &Snake::MoveRight);
    t.op("GameOver", &Snake::GameOver);
});

// --- SnakeFoodSpawn ----------------------------------------------------------------------------

void SnakeFoodSpawn::onStart() { invokeRepeating("Spawn", 3, 4); }

void SnakeFoodSpawn::Spawn() {
    if (foodTemplate->activeInHierarchy()) return;
    // Truncation pulls toward zero: 7.8 becomes 7 and -3.6 becomes -3. Where the borders lie on
    // both sides of zero, draws from -1 to 1 all land on 0, so that row and column come up about
    // twice as often as others.
    const float x = random().range(borderLeft->transform().position().x, borderRight->transform().position().x);
    const float y = random().range(borderBottom->transform().position().y, borderTop->transform().position().y);
    // + 0 turns the -0 of a small negative draw into 0, so positions read back as plain 0.
    world().instantiate(*foodTemplate, Vec3(std::trunc(x) + 0.0f, std::trunc(y) + 0.0f, 0), Quat(1, 0, 0, 0));
}

static const TypeRegistration<SnakeFoodSpawn> foodReg("SnakeFoodSpawn", [](auto& t) {
    t.field("foodTemplate", &SnakeFoodSpawn::foodTemplate);
    t.field("borderTop", &SnakeFoodSpawn::borderTop);
    t.field("borderBottom", &SnakeFoodSpawn::borderBottom);
    t.field("borderLeft", &SnakeFoodSpawn::borderLeft);
    t.field("borderRight", &SnakeFoodSpawn::borderRight);
    t.op("Spawn", &SnakeFoodSpawn::Spawn);
});

}  // namespace glom
