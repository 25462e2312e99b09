#pragma once
// The snake screen: `Snake` sits on the head, steps it on a timer and turns it with four
// buttons; `SnakeFoodSpawn` drops food at whole-number spots inside the field's borders. The head
// carries a 2D trigger: food is eaten on contact, anything else (a border, the body) ends the game.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace glom {

class Button;
class Label;

class Snake : public Component {
public:
    Snake() { setHooks(kHookUpdate); }

    Vec2 dir{1, 0};
    Ref<Button> Up;
    Ref<Button> Down;
    Ref<Button> Left;
    Ref<Button> Right;
    std::vector<Ref<SceneObject>> tail;  // tail[0] follows the head, the last one is the tip
    bool ate = false;
    Ref<SceneObject> tailTemplate;
    Ref<SceneObject> loseScreen;
    std::int32_t snakeScore = 0;
    std::int32_t snakeHighscore = 0;
    Ref<Label> snakeScoreText;
    Ref<Label> snakeHighscoreText;
    bool GameisOver = false;

    void onStart() override;
    void onUpdate() override;
    void onTriggerEnter2D(Collider2D& other) override;

    // One unit along `dir`. The body follows by moving its tip to where the head was, or, after
    // eating, by growing a new segment there instead; growing is what scores. A finished game
    // stands still.
    void Move();
    void MoveUp();
    void MoveDown();
    void MoveLeft();
    void MoveRight();
    // Runs again on every further contact; each run shows the score and stores a beaten best.
    void GameOver();

    // The contact handler, given the other object.
    void touched(SceneObject& other);
};

class SnakeFoodSpawn : public Component {
public:
    SnakeFoodSpawn() { setHooks(kHookNone); }

    Ref<SceneObject> foodTemplate;  // copies keep its name, which begins with "FoodTemplate"
    Ref<SceneObject> borderTop;
    Ref<SceneObject> borderBottom;
    Ref<SceneObject> borderLeft;
    Ref<SceneObject> borderRight;

    void onStart() override;
    // Nothing while the template object itself is live and active (a food item placed in the
    // scene is still uneaten); otherwise one copy at a random spot, truncated toward zero.
    void Spawn();
};

}  // namespace glom
