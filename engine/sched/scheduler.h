#pragma once
// Repeating invocations of operations by name and delayed routines, run once a frame after the
// per-frame hooks. Both count game time, so neither advances while the time scale is 0.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace glom {

class Component;
class SceneObject;

class Scheduler {
public:
    ~Scheduler();

    // First call at now + delay, then every period (period <= 0: once).
    void invokeRepeating(Component& target, std::string op, double now, double delay, double period);
    // Runs the routine's first step now; keeps it if it waits.
    void start(SceneObject& owner, const char* ownerComponent, Routine routine, double now, std::uint64_t frame);

    // Runs due invocations and routines. `now` is game time; `frame` the frame number.
    void run(double now, std::uint64_t frame);
    // Ends every routine and invocation whose owner is gone.
    void sweep();
    void clear();

    std::size_t routineCount() const { return routines_.size(); }
    std::size_t invocationCount() const { return invokes_.size(); }

private:
    struct Invocation {
        Ref<Component> target;
        std::string op;
        double next;
        double period;
    };
    struct Running {
        Ref<SceneObject> owner;
        std::string ownerName;
        const char* ownerComponent;
        Routine::Handle handle;
        double wakeAt = 0;
        std::uint64_t wakeFrame = 0;
    };
    // Resumes (or first-runs) a routine; returns false when it is finished.
    bool step(Running& r, double now, std::uint64_t frame);

    std::vector<Invocation> invokes_;
    std::vector<Running> routines_;
    std::uint64_t frame_ = 0;
    bool running_ = false;
    std::vector<Running> startedWhileRunning_;
};

}  // namespace glom
