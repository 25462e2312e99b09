/*
 * Runs two kinds of timed work for components: named operations that fire by game time, and
 * coroutines that resume after a number of seconds or on the next frame. Work enters through
 * invokeRepeating and start, run advances whatever is due, invocations before routines, and sweep
 * then drops finished entries and those whose target or owner is gone. Coroutine handles are owned
 * here and destroyed by hand, so a stored handle must be emptied once its coroutine is destroyed.
 */
#include "engine/sched/scheduler.h"
#include "engine/core/component.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/object_host.h"
#include "engine/core/schema.h"

namespace glom {

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
    for (Running& r : routines_)
        if (r.handle) r.handle.destroy();
    for (Running& r : startedWhileRunning_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    startedWhileRunning_.clear();
    invokes_.clear();
}

void Scheduler::invokeRepeating(Component& target, std::string op, double now, double delay, double period) {
    invokes_.push_back(Invocation{Ref<Component>(&target), std::move(op), now + delay, period});
}

// Runs the routine up to its first wait before returning; one that finishes or fails by then is
// never stored.
void Scheduler::start(SceneObject& owner, const char* ownerComponent, Routine routine, double now, std::uint64_t frame) {
    Running r;
    r.owner.reset(&owner);
    // Taken now, so a later error can still name an owner that has been destroyed.
    r.ownerName = owner.path();
    r.ownerComponent = ownerComponent;
    r.handle = routine.release();
    if (!r.handle) return;
    if (!step(r, now, frame)) return;
    (running_ ? startedWhileRunning_ : routines_).push_back(r);
}

bool Scheduler::step(Running& r, double now, std::uint64_t frame) {
    auto& p = r.handle.promise();
    // Cleared before resuming, so a suspension that sets no wait in seconds means "next frame".
    p.wait = Routine::promise_type::Wait::None;
    r.handle.resume();
    if (p.error) {
        std::string what = "routine failed";
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {}
        log().errorf("{} {}: routine ended: {}", r.ownerName, r.ownerComponent, what);
        r.handle.destroy();
        return false;
    }
    if (r.handle.done() || !r.owner.get()) {
        // An owner destroyed by its own routine ends the routine here.
        r.handle.destroy();
        return false;
    }
    if (p.wait == Routine::promise_type::Wait::Seconds) {
        r.wakeAt = now + p.seconds;
        r.wakeFrame = 0;
    } else {
        r.wakeAt = now;
        r.wakeFrame = frame + 1;
    }
    return true;
}

void Scheduler::run(double now, std::uint64_t frame) {
    frame_ = frame;
    running_ = true;

    // Invocations: due ones fire; several in one frame if a long frame skipped over them.
    for (std::size_t i = 0; i < invokes_.size(); ++i) {
        int guardCount = 0;
        // Catches up after a long frame: with next 1.0, period 0.5 and now 2.2 it fires for 1.0,
        // 1.5 and 2.0, leaving next at 2.5. After 100 calls the rest wait for the next run.
        while (i < invokes_.size() && invokes_[i].next <= now && guardCount++ < 100) {
            Component* c = invokes_[i].target.get();
            if (!c) break;
            // Copied because the operation may add invocations and reallocate the vector.
            std::string op = invokes_[i].op;
            if (invokes_[i].period > 0)
                invokes_[i].next += invokes_[i].period;
            else
                invokes_[i].next = 1e300;  // once
            if (const ComponentType* t = c->type()) {
                guardCallback(*c, op.c_str(), [&] { t->invoke(*c, op, nullptr, nullptr); });
            } else {
                log().errorf("{}: cannot invoke '{}': the component has no schema", c->name(), op);
            }
        }
    }

    // Routines: every one that is due resumes once.
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        Running& r = routines_[i];
        if (!r.handle) continue;
        if (!r.owner.get()) {
            r.handle.destroy();
            r.handle = {};
            continue;
        }
        // A nonzero wakeFrame selects waiting by frame, zero waiting by time.
        bool due = r.wakeFrame ? frame >= r.wakeFrame : now >= r.wakeAt;
        if (!due) continue;
        Running copy = r;
        if (!step(copy, now, frame)) {
            // step has already destroyed the coroutine; a handle left here would be destroyed
            // twice.
            routines_[i].handle = {};
        } else {
            routines_[i] = copy;
        }
    }
    running_ = false;
    for (Running& r : startedWhileRunning_) routines_.push_back(r);
    startedWhileRunning_.clear();
    sweep();
}

void Scheduler::sweep() {
    for (Running& r : routines_)
        if (r.handle && !r.owner.get()) {
            r.handle.destroy();
            r.handle = {};
        }
    std::erase_if(routines_, [](const Running& r) { return !r.handle; });
    // Fired one-shots carry the 1e300 mark and leave here.
    std::erase_if(invokes_, [](const Invocation& v) { return !v.target.get() || v.next >= 1e300; });
}

}  // namespace glom
