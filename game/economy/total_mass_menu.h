#pragma once
// The collection screen: the lifetime mass ("TotalSizeGained") as a line of text and as a display
// ball that grows and rises with it, twenty groups of display objects revealed as the total
// passes twenty milestones, and the next milestone to reach. It shows the state at its start and
// does not refresh.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"

namespace glom {

class Label;

class TotalMassMenu : public Component {
public:
    TotalMassMenu() { setHooks(kHookNone); }

    static constexpr int kGroups = 20;
    using Group = std::vector<Ref<SceneObject>>;

    Ref<SceneObject> stickyBall;  // the display ball
    float totalSizeGained = 0;    // as read from the store
    Ref<Label> totalMassText;
    Ref<Label> nextMassTargetText;
    // Display objects revealed at each milestone; their renderers are off until then.
    Group Unlocks1, Unlocks2, Unlocks3, Unlocks4, Unlocks5, Unlocks6, Unlocks7, Unlocks8, Unlocks9, Unlocks10, Unlocks11,
        Unlocks12, Unlocks13, Unlocks14, Unlocks15, Unlocks16, Unlocks17, Unlocks18, Unlocks19, Unlocks20;
    // Milestone k defaults to 10 k. Each group is tested on its own, so milestones out of order
    // still reveal their own group; the next-milestone line is then the one written last.
    float Unlocks1Mass = 10, Unlocks2Mass = 20, Unlocks3Mass = 30, Unlocks4Mass = 40, Unlocks5Mass = 50;
    float Unlocks6Mass = 60, Unlocks7Mass = 70, Unlocks8Mass = 80, Unlocks9Mass = 90, Unlocks10Mass = 100;
    float Unlocks11Mass = 110, Unlocks12Mass = 120, Unlocks13Mass = 130, Unlocks14Mass = 140, Unlocks15Mass = 150;
    float Unlocks16Mass = 160, Unlocks17Mass = 170, Unlocks18Mass = 180, Unlocks19Mass = 190, Unlocks20Mass = 200;

    void onStart() override;

    // The display ball's uniform scale and the lift added to its height for a total.
    struct Display {
        float scale, lift;
    };
    static Display displayFor(float total);

    // Group k (1..20) and its milestone.
    Group& group(int k);
    float milestone(int k) const;

private:
    void placeBall();
    void revealMilestones();
};

}  // namespace glom
