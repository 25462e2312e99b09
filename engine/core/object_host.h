#pragma once
// What objects and components ask of the world that holds them. The world implements it; this
// module knows the world only by name, so it sits below the world in the module order.
#include <string>
#include <string_view>

#include "engine/core/ref.h"

namespace glom {

class Component;
class SceneObject;
struct Routine;

class ObjectHost {
protected:
    ~ObjectHost() = default;

private:
    friend class SceneObject;
    friend class Component;

    virtual void tagChanged(SceneObject& o, const std::string& oldTag) = 0;
    virtual void activeChanged(SceneObject& o) = 0;
    virtual void componentAttached(Component& c) = 0;
    // A live object leaves (or joins) the list of roots because it was re-parented.
    virtual void unlinkRoot(SceneObject& o) = 0;
    virtual void linkRoot(SceneObject& o) = 0;
    virtual void invokeRepeating(Component& c, std::string op, float delay, float period) = 0;
    virtual void startRoutine(Component& c, Routine routine) = 0;
};

// Logs that callback `what` of component `c` failed with `message`, naming object and type.
void reportCallbackFailure(Component& c, const char* what, const char* message);

// Runs `f` as callback `what` of component `c`: a missing reference or another failure ends the
// callback with a logged error naming the object, component and what failed; returns false.
template <typename F>
bool guardCallback(Component& c, const char* what, F&& f) {
    try {
        f();
        return true;
    } catch (const MissingReference& e) {
        reportCallbackFailure(c, what, e.what());
    } catch (const std::exception& e) {
        reportCallbackFailure(c, what, e.what());
    }
    return false;
}

}  // namespace glom
