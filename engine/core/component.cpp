#include "engine/core/component.h"

#include "engine/core/schema.h"
#include "engine/scene/world.h"

namespace glom {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }
const std::string& Component::name() const { return object_->name(); }

std::string_view Component::typeName() const { return type_ ? std::string_view(type_->name) : std::string_view("Component"); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->live_ && object_->activeInHierarchy_;
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    bool wasActive = isActiveAndEnabled();
    enabled_ = enabled;
    if (!object_ || !object_->live_ || !object_->activeInHierarchy_ || destroyed_) return;
    if (enabled && !wasActive) {
        World& w = world();
        if (!created_) {
            created_ = true;
            w.guard(*this, "onCreate", [&] { onCreate(); });
        }
        if (enabled_) w.guard(*this, "onEnable", [&] { onEnable(); });
    } else if (!enabled && wasActive) {
        world().guard(*this, "onDisable", [&] { onDisable(); });
    }
}

void Component::invokeRepeating(std::string_view op, float delay, float period) {
    World& w = world();
    w.scheduler().invokeRepeating(*this, std::string(op), w.time().time, delay, period);
}

void Component::startRoutine(Routine routine) {
    World& w = world();
    w.scheduler().start(object(), type_ ? type_->name.c_str() : "Component", std::move(routine), w.time().time, w.time().frameCount);
}

}  // namespace glom
