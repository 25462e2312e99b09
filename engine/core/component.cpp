/*
 * Turns changes of a component's enabled flag into lifecycle callbacks, and hands repeated calls
 * and routines to its object's host. Being active takes the flag, a live object and an active
 * hierarchy together, so changing the flag alone may call nothing. Callback failures are logged
 * with the object's path and the type name.
 */
#include "engine/core/component.h"

#include "engine/core/log.h"
#include "engine/core/object_host.h"
#include "engine/core/routine.h"
#include "engine/core/schema.h"

namespace glom {

Component::~Component() = default;

Transform& Component::transform() const { return object().transform(); }
World& Component::world() const { return object().world(); }
const std::string& Component::name() const { return object_->name(); }

std::string_view Component::typeName() const { return type_ ? std::string_view(type_->name) : std::string_view("Component"); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->live_ && object_->activeInHierarchy_;
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Taken before the flag changes: read afterwards it would already match the new state, and
    // neither branch below would run.
    bool wasActive = isActiveAndEnabled();
    enabled_ = enabled;
    if (!object_ || !object_->live_ || !object_->activeInHierarchy_ || destroyed_) return;
    if (enabled && !wasActive) {
        if (!created_) {
            // Marked before the call, so an onCreate that toggles the flag cannot run itself
            // again.
            created_ = true;
            guardCallback(*this, "onCreate", [&] { onCreate(); });
        }
        // onCreate may have disabled the component, so the flag is read again.
        if (enabled_) guardCallback(*this, "onEnable", [&] { onEnable(); });
    } else if (!enabled && wasActive) {
        guardCallback(*this, "onDisable", [&] { onDisable(); });
    }
}

void Component::invokeRepeating(std::string_view op, float delay, float period) {
    object_->host_.invokeRepeating(*this, std::string(op), delay, period);
}

void Component::startRoutine(Routine routine) { object_->host_.startRoutine(*this, std::move(routine)); }

void reportCallbackFailure(Component& c, const char* what, const char* message) {
    log().errorf("{} ({}): {}: {}", c.object_ ? c.object_->path() : std::string("?"), c.typeName(), what, message);
}

}  // namespace glom
