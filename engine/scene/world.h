#pragma once
// The running game: the objects of the active scene (and those that survive scene loads), time,
// the scheduler, the store and the engine services (physics, interface, rendering, audio). One
// World per program; components reach it through Component::world().
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/contract.h"
#include "engine/core/object.h"
#include "engine/core/object_host.h"
#include "engine/core/schema.h"
#include "engine/core/time.h"
#include "engine/sched/scheduler.h"

namespace glom {

class Store;
class World;

// Resolves values against the running scene at once (console commands, button arguments).
class LiveContext : public ValueContext {
public:
    explicit LiveContext(World& w) : world_(w) {}
    SceneObject* findObject(std::string_view path) override;
    void defer(std::function<void()> resolve) override { resolve(); }
    World* world() override { return &world_; }

private:
    World& world_;
};

// An engine facility that takes part in the frame. Services are kept in the order added.
class Service {
public:
    virtual ~Service() = default;
    // Step 2: once per physics step, after the components' onFixedUpdate.
    virtual void fixedStep(float /*dt*/) {}
    // Step 3: input and interface events of this frame.
    virtual void processInput() {}
    // Step 7, after end-of-frame destruction: drawing and the like.
    virtual void endFrame() {}
    // Before the objects of the current scene are destroyed for a scene load.
    virtual void sceneUnloading() {}
    // After a new scene's objects are live.
    virtual void sceneLoaded() {}
};

class World final : private ObjectHost {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- objects -------------------------------------------------------------------------------
    // A new, active, live object at the root (or under `parent`).
    SceneObject& create(std::string name, SceneObject* parent = nullptr);
    // The object at a path from the root ("Canvas/Mass"); "@Name/..." names a template.
    SceneObject* find(std::string_view path) const;
    // Active objects with the tag, in scene order.
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    SceneObject* findWithTag(std::string_view tag) const;
    const std::vector<SceneObject*>& roots() const { return roots_; }
    const std::vector<SceneObject*>& templates() const { return templateRoots_; }
    // Live components of type T on active objects, in scene order (a walk of the whole scene).
    template <typename T>
    std::vector<T*> findComponents() const;

    // A live copy of `original` (a template or any object) at a position and rotation.
    SceneObject& instantiate(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent = nullptr);
    SceneObject& instantiate(const SceneObject& original, SceneObject* parent = nullptr);

    // At the end of this frame, or after `delay` seconds of game time.
    void destroy(SceneObject& o, float delay = 0);
    void destroy(Component& c);
    // At once: hooks run, references go empty; memory is released at the end of the frame.
    void destroyImmediate(SceneObject& o);
    // Survives scene loads (a root object; a child is moved to the root first).
    void dontDestroyOnLoad(SceneObject& o);

    // --- scenes --------------------------------------------------------------------------------
    void addSceneFolder(std::filesystem::path dir);
    const std::vector<std::filesystem::path>& sceneFolders() const { return sceneFolders_; }
    std::filesystem::path sceneFile(std::string_view name) const;  // empty when not found
    // Replaces the current scene now. On a broken file nothing changes, the error (file, JSON
    // path, what was expected) is logged and returned.
    bool loadScene(std::string_view name, std::string* error = nullptr);
    // The same from the text of a scene file (what loadScene reads from the file); `label` stands
    // for the file in errors.
    bool loadSceneFromText(std::string_view name, std::string_view text, const std::string& label, std::string* error = nullptr);
    // Loads at the end of this frame (what components call).
    void requestSceneLoad(std::string name);
    const std::string& sceneName() const { return sceneName_; }
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // --- the frame -----------------------------------------------------------------------------
    // One whole frame of `dt` seconds of real time (see docs/architecture.md for the order).
    void frame(float dt);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Scheduler& scheduler() { return scheduler_; }
    Store& store() {
        GLOM_EXPECTS(store_, "the world has no store");
        return *store_;
    }
    void setStore(std::unique_ptr<Store> store);

    // --- services --------------------------------------------------------------------------------
    template <typename S>
    S* service() const {
        auto it = serviceIndex_.find(typeid(S));
        return it == serviceIndex_.end() ? nullptr : static_cast<S*>(it->second);
    }
    template <typename S, typename... Args>
    S& addService(Args&&... args) {
        auto s = std::make_unique<S>(std::forward<Args>(args)...);
        S& ref = *s;
        serviceIndex_[typeid(S)] = s.get();
        services_.push_back(std::move(s));
        return ref;
    }
    // Registers a factory run for every new World (engine modules add their services this way).
    static void registerServiceFactory(std::function<void(World&)> f);

    // Runs `f` as a callback of component `c`: a missing reference or another failure ends the
    // callback with a logged error naming the object, component and what failed; returns false.
    template <typename F>
    bool guard(Component& c, const char* what, F&& f) {
        return guardCallback(c, what, std::forward<F>(f));
    }
    void reportFailure(Component& c, const char* what, const char* message) { reportCallbackFailure(c, what, message); }

    // Number of live objects (templates excluded).
    std::size_t objectCount() const { return objectCount_; }

private:
    friend class SceneObject;
    friend struct SceneAccess;

    // The scene loader's side: objects built detached, made live once the whole file is sound.
    SceneObject& createDetached(std::string name, SceneObject* parent, bool isTemplate);
    void goLive(SceneObject& root);
    void destroySceneObjects();

    // ObjectHost: what objects and components report to their world.
    void tagChanged(SceneObject& o, const std::string& oldTag) override;
    void componentAttached(Component& c) override;
    void activeChanged(SceneObject& o) override;
    void unlinkRoot(SceneObject& o) override;
    void linkRoot(SceneObject& o) override { roots_.push_back(&o); }
    void invokeRepeating(Component& c, std::string op, float delay, float period) override;
    void startRoutine(Component& c, Routine routine) override;

    void createComponent(Component& c);
    void enableComponent(Component& c, bool enable);
    void runFixedSteps();
    void runStarts();
    void runUpdates();
    void runLateUpdates();
    void endOfFrame();
    void releaseGraveyard();
    void destroyTree(SceneObject& o);
    SceneObject& cloneTree(const SceneObject& src, SceneObject* parent, CloneMap& map);

    Time time_;
    Scheduler scheduler_;
    std::unique_ptr<Store> store_;
    std::vector<std::unique_ptr<Service>> services_;
    std::unordered_map<std::type_index, Service*> serviceIndex_;

    std::vector<std::unique_ptr<SceneObject>> owned_;  // every object, live or template
    std::vector<SceneObject*> roots_;
    std::vector<SceneObject*> templateRoots_;
    std::unordered_map<std::string, std::vector<SceneObject*>> byTag_;
    std::unordered_set<std::string> dirtyTags_;  // tag lists holding destroyed objects
    std::size_t objectCount_ = 0;

    std::vector<Component*> updatables_;  // created components with per-frame hooks
    std::vector<Component*> starting_;    // created, not yet started
    bool startsDue_ = false;              // a component may be waiting for its start
    std::vector<Ref<SceneObject>> endOfFrameDestroy_;
    std::vector<Ref<Component>> endOfFrameDestroyComponents_;
    struct Delayed {
        Ref<SceneObject> target;
        double due;
    };
    std::vector<Delayed> delayedDestroy_;
    std::vector<std::unique_ptr<SceneObject>> graveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;

    std::vector<std::filesystem::path> sceneFolders_;
    std::string sceneName_;
    std::string pendingScene_;
    bool quitRequested_ = false;
    double fixedAccumulator_ = 0;
};

}  // namespace glom

#include "engine/core/schema.h"

namespace glom {

template <typename T>
std::vector<T*> World::findComponents() const {
    std::vector<T*> out;
    std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
        if (!o->activeInHierarchy()) return;
        for (auto& c : o->components())
            if (auto* t = dynamic_cast<T*>(c.get()); t && !t->destroyed()) out.push_back(t);
        for (SceneObject* ch : o->children()) walk(ch);
    };
    for (SceneObject* r : roots_) walk(r);
    return out;
}

}  // namespace glom
