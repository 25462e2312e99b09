/*
 * Builds a one-line result and writes it to a label on the frame that label becomes visible.
 * onStart records the start time that current() subtracts, and describe() does the formatting from
 * plain numbers.
 */
#include "game/flow/run_summary.h"

#include <cmath>
#include <cstdio>

#include "engine/core/object.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "game/ball/sticky_ball.h"

namespace glom {

std::string RunSummary::describe(double seconds, float mass, int objects) {
    // Rounded before the split, so the seconds part never reads 60: 119.6 becomes 120 and prints
    // 2:00. Negative times count as 0.
    const long whole = std::lround(std::max(0.0, seconds));
    char line[96];
    std::snprintf(line, sizeof line, "Time %ld:%02ld   Mass %.2f   Objects %d", whole / 60, whole % 60, double(mass), objects);
    return line;
}

std::string RunSummary::current() const {
    const StickyBall* b = ball.get();
    const double played = world().time().time - startTime_;
    if (!b) return describe(played, 0, 0);
    const SceneObject* held = b->StickyObjects.get();
    return describe(played, b->size, held ? int(held->children().size()) : 0);
}

void RunSummary::onStart() { startTime_ = world().time().time; }

void RunSummary::onUpdate() {
    // Filled in once, in the frame a panel opens; ready again when it closes.
    auto follow = [this](Ref<Label>& text, bool& shown) {
        Label* l = text.get();
        // An unset label counts as closed, so a scene may leave either one out.
        const bool open = l && l->object().activeInHierarchy();
        if (open && !shown) l->setText(current());
        shown = open;
    };
    follow(completeText, completeShown_);
    follow(gameOverText, gameOverShown_);
}

static const TypeRegistration<RunSummary> runSummaryReg("RunSummary", [](auto& t) {
    t.field("ball", &RunSummary::ball);
    t.field("completeText", &RunSummary::completeText);
    t.field("gameOverText", &RunSummary::gameOverText);
});

}  // namespace glom
