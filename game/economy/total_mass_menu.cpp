/*
 * Draws the collection screen once from the stored lifetime mass. The start step reads the total
 * first, because both the ball's placement and the reveal of the display groups work from that
 * field. Groups and milestones are separate named members, so two tables of member pointers let
 * the code reach them by number. The same tables supply the registration of the fields.
 */
#include "game/economy/total_mass_menu.h"

#include <stdexcept>
#include <string>

#include "engine/core/schema.h"
#include "engine/core/schema_json.h"
#include "engine/core/text.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/common/store_keys.h"

namespace glom {

namespace {

using M = TotalMassMenu;
// Entry k - 1 belongs to group k, here and in the milestone table, so both must keep the same
// order. A list that is too short would still compile and leave null member pointers at its end.
constexpr M::Group M::*kGroupFields[M::kGroups] = {
    &M::Unlocks1,  &M::Unlocks2,  &M::Unlocks3,  &M::Unlocks4,  &M::Unlocks5,  &M::Unlocks6,  &M::Unlocks7,
    &M::Unlocks8,  &M::Unlocks9,  &M::Unlocks10, &M::Unlocks11, &M::Unlocks12, &M::Unlocks13, &M::Unlocks14,
    &M::Unlocks15, &M::Unlocks16, &M::Unlocks17, &M::Unlocks18, &M::Unlocks19, &M::Unlocks20,
};
constexpr float M::*kMilestoneFields[M::kGroups] = {
    &M::Unlocks1Mass,  &M::Unlocks2Mass,  &M::Unlocks3Mass,  &M::Unlocks4Mass,  &M::Unlocks5Mass,
    &M::Unlocks6Mass,  &M::Unlocks7Mass,  &M::Unlocks8Mass,  &M::Unlocks9Mass,  &M::Unlocks10Mass,
    &M::Unlocks11Mass, &M::Unlocks12Mass, &M::Unlocks13Mass, &M::Unlocks14Mass, &M::Unlocks15Mass,
    &M::Unlocks16Mass, &M::Unlocks17Mass, &M::Unlocks18Mass, &M::Unlocks19Mass, &M::Unlocks20Mass,
};

std::string targetLine(float milestone) { return "Next Mass Target:" + formatFloat(milestone); }

}  // namespace

// k counts from 1 and is not range-checked; callers must stay within 1 to kGroups.
TotalMassMenu::Group& TotalMassMenu::group(int k) { return this->*kGroupFields[k - 1]; }
float TotalMassMenu::milestone(int k) const { return this->*kMilestoneFields[k - 1]; }

TotalMassMenu::Display TotalMassMenu::displayFor(float total) {
    // Small totals share one size; above it the ball grows without bound (and, just past 0.5,
    // is smaller than at 0.5 until the total passes 2.5).
    if (total <= 0.5f) return {0.5f, 0.07f};
    // A total of 10 gives a scale of 2 and a lift of 14.
    return {total / 5, total * 1.4f};
}

void TotalMassMenu::onStart() {
    totalSizeGained = world().store().getFloat(keys::TotalSizeGained, keys::TotalSizeGainedDefault);
    // Rounding touches only the text; the ball and the milestones use the exact total.
    totalMassText->setText("Total Mass: " + formatFloat(roundTo3(totalSizeGained)));
    placeBall();
    revealMilestones();
}

// Meant to run once per start: the lift is added to the current height, so a second call with a
// total of 10 would raise the ball by another 14.
void TotalMassMenu::placeBall() {
    const Display d = displayFor(totalSizeGained);
    Transform& t = stickyBall->transform();
    t.setLocalScale(Vec3(d.scale, d.scale, d.scale));
    // The world position goes back in as the local one: the same for a ball at the scene's root.
    const Vec3 p = t.position();
    t.setLocalPosition(Vec3(p.x, p.y + d.lift, p.z));
}

void TotalMassMenu::revealMilestones() {
    // The loop below writes the line only for milestones already reached, so a total under the
    // first one is handled here.
    if (totalSizeGained < milestone(1)) nextMassTargetText->setText(targetLine(milestone(1)));
    // Goes through all groups without stopping early, and each one reached rewrites the target
    // line. With the default milestones a total of 35 reveals groups 1 to 3, and the line ends at
    // 40.
    for (int k = 1; k <= kGroups; ++k) {
        // Written as a negated test so that a total that is not a number reveals nothing.
        if (!(totalSizeGained >= milestone(k))) continue;
        for (const Ref<SceneObject>& o : group(k)) {
            auto* renderer = o->getComponent<MeshRenderer>();
            if (!renderer)
                throw std::runtime_error("'" + o->path() + "' of Unlocks" + std::to_string(k) + " has no MeshRenderer");
            renderer->setEnabled(true);
        }
        // The last group has no successor, so the check on k keeps milestone() from being asked
        // for an entry past the table.
        nextMassTargetText->setText(k < kGroups ? targetLine(milestone(k + 1)) : "Max Mass, more in future");
    }
}

static const TypeRegistration<TotalMassMenu> totalMassMenuReg("TotalMassMenu", [](auto& t) {
    t.field("stickyBall", &TotalMassMenu::stickyBall);
    t.field("totalSizeGained", &TotalMassMenu::totalSizeGained);
    t.field("totalMassText", &TotalMassMenu::totalMassText);
    t.field("nextMassTargetText", &TotalMassMenu::nextMassTargetText);
    // Names are built from the group number, giving "Unlocks7" here and "Unlocks7Mass" below.
    for (int k = 1; k <= TotalMassMenu::kGroups; ++k) t.field("Unlocks" + std::to_string(k), kGroupFields[k - 1]);
    for (int k = 1; k <= TotalMassMenu::kGroups; ++k) t.field("Unlocks" + std::to_string(k) + "Mass", kMilestoneFields[k - 1]);
});

}  // namespace glom
