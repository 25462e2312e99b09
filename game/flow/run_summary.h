#pragma once
// The run in one line on the result panels: how long it took, the mass reached and how many
// objects the ball took. The numbers are frozen when a panel opens, so the line a player reads
// is the run that ended, not the ball still rolling behind the panel.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Label;
class StickyBall;

class RunSummary : public Component {
public:
    RunSummary() { setHooks(kHookUpdate); }

    Ref<StickyBall> ball;
    Ref<Label> completeText, gameOverText;

    // "Time 2:05   Mass 3.02   Objects 412", from seconds of play, the mass and the objects taken.
    static std::string describe(double seconds, float mass, int objects);
    // The line for the run as it stands now.
    std::string current() const;

    void onStart() override;
    void onUpdate() override;

private:
    double startTime_ = 0;
    bool completeShown_ = false, gameOverShown_ = false;
};

}  // namespace glom
