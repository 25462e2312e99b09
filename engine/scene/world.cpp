#include "engine/scene/world.h"
#include "engine/core/component.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/scene_file.h"
#include "engine/store/store.h"

namespace glom {

#ifdef __GLIBC__
// Loading and unloading a level makes and frees millions of small blocks (the scene file's
// parsed tree, objects, components). glibc's fast bins then spend more consolidating than they
// save: without them a large level loads about a tenth faster, and frames are unaffected.
[[maybe_unused]] static const int kFastBinsOff = mallopt(M_MXFAST, 0);
#endif

namespace {
std::vector<std::function<void(World&)>>& serviceFactories() {
    static std::vector<std::function<void(World&)>> f;
    return f;
}
}  // namespace

void World::registerServiceFactory(std::function<void(World&)> f) { serviceFactories().push_back(std::move(f)); }

World::World() : store_(Store::inMemory()) {
    for (auto& f : serviceFactories()) f(*this);
}

World::~World() {
    // Objects first (their components may still call services), then the services.
    for (SceneObject* r : std::vector<SceneObject*>(roots_)) destroyImmediate(*r);
    for (SceneObject* t : templateRoots_) destroyTree(*t);
    templateRoots_.clear();
    scheduler_.clear();
    releaseGraveyard();
    owned_.clear();
    services_.clear();
}

void World::setStore(std::unique_ptr<Store> store) { store_ = std::move(store); }

SceneObject* LiveContext::findObject(std::string_view path) { return world_.find(path); }

// --- objects -----------------------------------------------------------------------------------

SceneObject& World::createDetached(std::string name, SceneObject* parent, bool isTemplate) {
    GLOM_EXPECTS(!parent || &parent->world() == this, "an object cannot be created under a parent in another world");
    auto o = std::make_unique<SceneObject>(*this, static_cast<ObjectHost&>(*this), std::move(name));
    SceneObject& ref = *o;
    ref.template_ = isTemplate;
    ref.ownedIndex_ = owned_.size();
    owned_.push_back(std::move(o));
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(&ref);
        ++parent->childrenVersion_;
    }
    return ref;
}

SceneObject& World::create(std::string name, SceneObject* parent) {
    SceneObject& o = createDetached(std::move(name), parent, false);
    if (!parent || parent->live_) goLive(o);
    return o;
}

void World::goLive(SceneObject& root) {
    if (!root.parent_) roots_.push_back(&root);
    // Mark the whole tree live first, so components created below see a complete hierarchy.
    // Parents before children, in order, without recursion (a level's tree holds tens of
    // thousands); siblings mostly share a tag, so its list is looked up again only when it changes.
    std::vector<SceneObject*> order;
    std::vector<SceneObject*> pending{&root};
    const std::string* tag = nullptr;
    std::vector<SceneObject*>* tagged = nullptr;
    while (!pending.empty()) {
        SceneObject& o = *pending.back();
        pending.pop_back();
        o.live_ = true;
        o.template_ = false;
        if (!tag || *tag != o.tag_) {
            tagged = &byTag_[o.tag_];
            tag = &o.tag_;
        }
        tagged->push_back(&o);
        ++objectCount_;
        order.push_back(&o);
        pending.insert(pending.end(), o.children_.rbegin(), o.children_.rend());
    }
    for (SceneObject* o : order) {
        if (o->destroyed_) continue;
        bool parentActive = o->parent_ ? o->parent_->activeInHierarchy_ : true;
        o->activeInHierarchy_ = parentActive && o->activeSelf_;
        if (o->activeInHierarchy_) activeChanged(*o);
    }
}

void World::activeChanged(SceneObject& o) {
    bool active = o.activeInHierarchy_;
    // Components may add components or destroy things: walk by index over a stable count.
    std::size_t n = o.components_.size();
    for (std::size_t i = 0; i < n && i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed_ || !c.enabled_) continue;
        if (o.activeInHierarchy_ != active) return;  // a hook flipped it back
        enableComponent(c, active);
    }
}

void World::componentAttached(Component& c) {
    if (c.object_->live_ && c.object_->activeInHierarchy_ && c.enabled_) enableComponent(c, true);
}

void World::createComponent(Component& c) {
    c.created_ = true;
    starting_.push_back(&c);
    if (c.hooks_ != Component::kHookNone && !c.inUpdateList_) {
        c.inUpdateList_ = true;
        updatables_.push_back(&c);
    }
    guard(c, "onCreate", [&] { c.onCreate(); });
}

void World::enableComponent(Component& c, bool enable) {
    if (enable) {
        if (!c.created_) createComponent(c);
        if (!c.started_) startsDue_ = true;
        if (!c.destroyed_ && c.enabled_ && c.object_->activeInHierarchy_) guard(c, "onEnable", [&] { c.onEnable(); });
    } else if (c.created_) {
        guard(c, "onDisable", [&] { c.onDisable(); });
    }
}

SceneObject* World::find(std::string_view path) const {
    if (path.empty()) return nullptr;
    bool tmpl = path.front() == '@';
    if (tmpl) path.remove_prefix(1);
    std::size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    SceneObject* cur = nullptr;
    for (SceneObject* r : tmpl ? templateRoots_ : roots_)
        if (!r->destroyed_ && r->name_ == first) {
            cur = r;
            break;
        }
    while (cur && slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
        slash = path.find('/');
        cur = cur->child(path.substr(0, slash));
    }
    return cur;
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return out;
    for (SceneObject* o : it->second)
        if (o->activeInHierarchy_ && !o->destroyed_) out.push_back(o);
    return out;
}

SceneObject* World::findWithTag(std::string_view tag) const {
    auto it = byTag_.find(std::string(tag));
    if (it == byTag_.end()) return nullptr;
    for (SceneObject* o : it->second)
        if (o->activeInHierarchy_ && !o->destroyed_) return o;
    return nullptr;
}

void World::tagChanged(SceneObject& o, const std::string& oldTag) {
    auto& old = byTag_[oldTag];
    old.erase(std::remove(old.begin(), old.end(), &o), old.end());
    if (!o.destroyed_) byTag_[o.tag_].push_back(&o);
}

SceneObject& World::cloneTree(const SceneObject& src, SceneObject* parent, CloneMap& map) {
    SceneObject& dst = createDetached(src.name_, parent, false);
    map[&src] = &dst;
    dst.tag_ = src.tag_;
    dst.layer_ = src.layer_;
    dst.activeSelf_ = src.activeSelf_;
    dst.transform_.localPosition_ = src.transform_.localPosition_;
    dst.transform_.localRotation_ = src.transform_.localRotation_;
    dst.transform_.localScale_ = src.transform_.localScale_;
    dst.transform_.worldValid_ = false;
    for (auto& c : src.components_) {
        if (c->destroyed_) continue;
        if (!c->type_) {
            log().errorf("{}: a component without a schema cannot be copied", src.path());
            continue;
        }
        std::unique_ptr<Component> copy = c->type_->make();
        copy->object_ = &dst;
        dst.components_.push_back(std::move(copy));
    }
    for (SceneObject* ch : src.children_)
        if (!ch->destroyed_) cloneTree(*ch, &dst, map);
    return dst;
}

SceneObject& World::instantiate(const SceneObject& original, Vec3 position, Quat rotation, SceneObject* parent) {
    CloneMap map;
    SceneObject& root = cloneTree(original, parent, map);
    // Fields are copied once every copy exists, so references into the copy can be remapped.
    for (auto& [src, dst] : map) {
        std::size_t j = 0;
        for (auto& c : src->components_) {
            if (c->destroyed_ || !c->type_) continue;
            Component& d = *dst->components_[j++];
            c->type_->copyFields(d, *c, map);
        }
    }
    root.transform_.setPositionAndRotation(position, rotation);
    if (!parent || parent->live_) goLive(root);
    return root;
}

SceneObject& World::instantiate(const SceneObject& original, SceneObject* parent) {
    return instantiate(original, original.transform_.position(), original.transform_.rotation(), parent);
}

void World::destroy(SceneObject& o, float delay) {
    GLOM_EXPECTS(&o.world() == this, "an object is destroyed by the world it belongs to");
    if (o.destroyed_) return;
    if (delay > 0)
        delayedDestroy_.push_back(Delayed{Ref<SceneObject>(&o), time_.time + delay});
    else
        endOfFrameDestroy_.emplace_back(&o);
}

void World::destroy(Component& c) {
    if (!c.destroyed_) endOfFrameDestroyComponents_.emplace_back(&c);
}

void World::unlinkRoot(SceneObject& o) { roots_.erase(std::remove(roots_.begin(), roots_.end(), &o), roots_.end()); }

void World::destroyTree(SceneObject& o) {
    if (o.destroyed_) return;
    for (SceneObject* ch : std::vector<SceneObject*>(o.children_)) destroyTree(*ch);
    bool wasActive = o.live_ && o.activeInHierarchy_;
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed_) continue;
        if (c.created_) {
            if (wasActive && c.enabled_) guard(c, "onDisable", [&] { c.onDisable(); });
            guard(c, "onDestroy", [&] { c.onDestroy(); });
        }
        c.destroyed_ = true;
        c.endLife();
    }
    o.destroyed_ = true;
    o.activeInHierarchy_ = false;
    o.endLife();
    if (o.live_) {
        // Leaving the tag list now would cost a scan of the list per object, quadratic when a
        // scene of thousands of tagged objects is torn down; lookups skip destroyed objects, and
        // the lists are swept once before the memory goes.
        dirtyTags_.insert(o.tag_);
        --objectCount_;
    }
    // Swap-remove from the owner list into the graveyard; memory goes at the end of the frame.
    std::size_t idx = o.ownedIndex_;
    std::unique_ptr<SceneObject> mine = std::move(owned_[idx]);
    if (idx + 1 != owned_.size()) {
        owned_[idx] = std::move(owned_.back());
        owned_[idx]->ownedIndex_ = idx;
    }
    owned_.pop_back();
    graveyard_.push_back(std::move(mine));
}

void World::destroyImmediate(SceneObject& o) {
    GLOM_EXPECTS(&o.world() == this, "an object is destroyed by the world it belongs to");
    if (o.destroyed_) return;
    SceneObject* parent = o.parent_;
    bool root = !parent && o.live_;
    destroyTree(o);
    if (parent) {
        if (!parent->destroyed_) parent->removeChild(&o);
    } else if (root) {
        unlinkRoot(o);
    } else {
        templateRoots_.erase(std::remove(templateRoots_.begin(), templateRoots_.end(), &o), templateRoots_.end());
    }
}

void World::dontDestroyOnLoad(SceneObject& o) {
    if (o.parent_) o.setParent(nullptr, true);
    o.persistent_ = true;
}

void World::releaseGraveyard() {
    if (graveyard_.empty() && componentGraveyard_.empty()) return;
    for (const std::string& tag : dirtyTags_)
        if (auto it = byTag_.find(tag); it != byTag_.end())
            std::erase_if(it->second, [](SceneObject* o) { return o->destroyed_; });
    dirtyTags_.clear();
    std::erase_if(updatables_, [](Component* c) { return c->destroyed_; });
    std::erase_if(starting_, [](Component* c) { return c->destroyed_; });
    scheduler_.sweep();
    componentGraveyard_.clear();
    graveyard_.clear();
}

void World::destroySceneObjects() {
    for (SceneObject* r : std::vector<SceneObject*>(roots_))
        if (!r->persistent_) destroyImmediate(*r);
    for (SceneObject* t : std::vector<SceneObject*>(templateRoots_)) destroyImmediate(*t);
    templateRoots_.clear();
    delayedDestroy_.clear();
    endOfFrameDestroy_.clear();
    endOfFrameDestroyComponents_.clear();
}

// --- scenes ------------------------------------------------------------------------------------

void World::addSceneFolder(std::filesystem::path dir) { sceneFolders_.push_back(std::move(dir)); }

std::filesystem::path World::sceneFile(std::string_view name) const {
    // Later folders win, so a test's or a player's folder can replace a shipped scene.
    for (auto it = sceneFolders_.rbegin(); it != sceneFolders_.rend(); ++it) {
        std::filesystem::path p = *it / (std::string(name) + ".json");
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p;
    }
    return {};
}

namespace {

// A scene name is a file name in the scene folders, never a path out of them.
std::string sceneNameFault(std::string_view name) {
    if (!name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
        name.find("..") == std::string_view::npos)
        return {};
    return "a scene name must not be empty nor hold '/', '\\' or '..', got '" + std::string(name) + "'";
}

}  // namespace

namespace {

// A level's text of megabytes, read into memory whose pages are all made at once: a string of
// that size takes its pages one fault at a time as it is zeroed, several milliseconds more than
// the read itself. False (and nothing read) where that is not possible; the caller reads as usual.
class LargeText {
public:
    ~LargeText() {
#if defined(MAP_POPULATE)
        if (data_) munmap(data_, mapped_);
#endif
    }
    bool read(const std::filesystem::path& file) {
#if defined(MAP_POPULATE)
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec || size < kFrom) return false;
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        mapped_ = static_cast<std::size_t>(size);
        void* at = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (at == MAP_FAILED) {
            close(fd);
            return false;
        }
        data_ = static_cast<char*>(at);
        while (size_ < mapped_) {
            ssize_t n = ::read(fd, data_ + size_, mapped_ - size_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // shorter than it was a moment ago: what is there is the text
            size_ += static_cast<std::size_t>(n);
        }
        const bool ok = size_ > 0 || mapped_ == 0;
        close(fd);
        return ok;
#else
        (void)file;
        return false;
#endif
    }
    std::string_view text() const { return {data_, size_}; }

private:
    static constexpr std::uintmax_t kFrom = 1 << 20;
    char* data_ = nullptr;
    std::size_t mapped_ = 0, size_ = 0;
};

}  // namespace

bool World::loadScene(std::string_view name, std::string* error) {
    std::string err = sceneNameFault(name);
    std::filesystem::path file = err.empty() ? sceneFile(name) : std::filesystem::path();
    if (err.empty() && file.empty()) {
        err = "no scene named '" + std::string(name) + "'";
        if (sceneFolders_.empty())
            err += " (no scene folder set)";
        else {
            err += " in";
            for (auto& f : sceneFolders_) err += " " + f.string();
        }
    }
    std::string text;
    LargeText large;
    if (err.empty() && large.read(file)) {
        return loadSceneFromText(name, large.text(), file.string(), error);
    }
    if (err.empty()) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            err = file.string() + ": cannot be read";
        } else {
            // Read in one go at the file's size (a level is megabytes; a stream copy doubles it twice).
            in.seekg(0, std::ios::end);
            const std::streamoff size = in.tellg();
            in.seekg(0, std::ios::beg);
            if (size >= 0) {
                text.resize(static_cast<std::size_t>(size));
                in.read(text.data(), size);
                text.resize(static_cast<std::size_t>(in.gcount()));
            } else {
                in.clear();
                text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
    }
    if (!err.empty()) {
        log().error(err);
        if (error) *error = err;
        return false;
    }
    return loadSceneFromText(name, text, file.string(), error);
}

bool World::loadSceneFromText(std::string_view name, std::string_view text, const std::string& label, std::string* error) {
    std::string err = sceneNameFault(name);
    StagedScene staged;
    if (err.empty()) (void)buildSceneFromText(*this, text, label, staged, err);
    if (!err.empty()) {
        // The running scene stays as it was.
        log().error(err);
        if (error) *error = err;
        return false;
    }
    for (auto& s : services_) s->sceneUnloading();
    destroySceneObjects();
    releaseGraveyard();
    fixedAccumulator_ = 0;
    sceneName_ = std::string(name);
    for (auto& apply : staged.commit) apply();
    for (SceneObject* t : staged.templates) templateRoots_.push_back(t);
    for (SceneObject* r : staged.roots) goLive(*r);
    for (auto& s : services_) s->sceneLoaded();
    return true;
}

void World::requestSceneLoad(std::string name) { pendingScene_ = std::move(name); }

void World::invokeRepeating(Component& c, std::string op, float delay, float period) {
    scheduler_.invokeRepeating(c, std::move(op), time_.time, delay, period);
}

void World::startRoutine(Component& c, Routine routine) {
    scheduler_.start(c.object(), c.type() ? c.type()->name.c_str() : "Component", std::move(routine), time_.time,
                     time_.frameCount);
}

// --- the frame ---------------------------------------------------------------------------------

void World::frame(float dt) {
    // 1. Time.
    time_.unscaledDeltaTime = dt;
    time_.unscaledTime += dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    ++time_.frameCount;

    // 2. Starts, then physics steps: whatever the frame time, a component is set up before its
    // first step.
    runStarts();
    runFixedSteps();
    // 3. Input and interface events.
    for (auto& s : services_) s->processInput();
    // 4. Starts of components made during the steps and input, then per-frame hooks.
    runStarts();
    runUpdates();
    // 5. Repeating invocations and routines.
    scheduler_.run(time_.time, time_.frameCount);
    // 6. After-per-frame hooks.
    runLateUpdates();
    // 7. End-of-frame destruction and scene changes, then drawing.
    endOfFrame();
    for (auto& s : services_) s->endFrame();
}

void World::runFixedSteps() {
    fixedAccumulator_ += time_.deltaTime;
    int steps = 0;
    const double step = Time::kFixedDeltaTime;
    // A hair of tolerance so 0.02 s of accumulated float frame times still makes its step.
    while (fixedAccumulator_ >= step - 1e-7 && steps < Time::kMaxStepsPerFrame) {
        fixedAccumulator_ -= step;
        ++steps;
        float frameDt = time_.deltaTime;
        time_.deltaTime = Time::kFixedDeltaTime;
        time_.inFixedStep = true;
        time_.fixedTime += step;
        // Made by the previous step's hooks or events: set up before this step reaches it.
        if (steps > 1) runStarts();
        std::size_t n = updatables_.size();
        for (std::size_t i = 0; i < n; ++i) {
            Component* c = updatables_[i];
            if ((c->hooks_ & Component::kHookFixedUpdate) && c->started_ && c->isActiveAndEnabled())
                guard(*c, "onFixedUpdate", [&] { c->onFixedUpdate(); });
        }
        for (auto& s : services_) s->fixedStep(Time::kFixedDeltaTime);
        time_.inFixedStep = false;
        time_.deltaTime = frameDt;
    }
    if (steps == Time::kMaxStepsPerFrame) fixedAccumulator_ = 0;  // drop the backlog, don't spiral
}

void World::runStarts() {
    // A component that is inactive or disabled now keeps waiting for its start. The flag spares
    // the walk over the waiting ones (inactive panels, say) on frames where nothing new came.
    if (!startsDue_) return;
    startsDue_ = false;
    std::vector<Component*> waiting;
    for (std::size_t i = 0; i < starting_.size(); ++i) {
        Component* c = starting_[i];
        if (c->destroyed_ || c->started_) continue;
        if (!c->isActiveAndEnabled()) {
            waiting.push_back(c);
            continue;
        }
        c->started_ = true;
        guard(*c, "onStart", [&] { c->onStart(); });
    }
    starting_.swap(waiting);
}

void World::runUpdates() {
    std::size_t n = updatables_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = updatables_[i];
        if ((c->hooks_ & Component::kHookUpdate) && c->started_ && c->isActiveAndEnabled())
            guard(*c, "onUpdate", [&] { c->onUpdate(); });
    }
}

void World::runLateUpdates() {
    std::size_t n = updatables_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = updatables_[i];
        if ((c->hooks_ & Component::kHookLateUpdate) && c->started_ && c->isActiveAndEnabled())
            guard(*c, "onLateUpdate", [&] { c->onLateUpdate(); });
    }
}

void World::endOfFrame() {
    for (auto& ref : endOfFrameDestroyComponents_) {
        Component* c = ref.get();
        if (!c) continue;
        if (c->created_) {
            if (c->isActiveAndEnabled()) guard(*c, "onDisable", [&] { c->onDisable(); });
            guard(*c, "onDestroy", [&] { c->onDestroy(); });
        }
        c->destroyed_ = true;
        c->endLife();
        auto& list = c->object_->components_;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->get() == c) {
                componentGraveyard_.push_back(std::move(*it));
                list.erase(it);
                break;
            }
    }
    endOfFrameDestroyComponents_.clear();

    std::vector<Ref<SceneObject>> now;
    now.swap(endOfFrameDestroy_);
    for (auto& ref : now)
        if (SceneObject* o = ref.get()) destroyImmediate(*o);

    if (!delayedDestroy_.empty()) {
        std::vector<Delayed> due;
        std::erase_if(delayedDestroy_, [&](const Delayed& d) {
            if (!d.target.get()) return true;
            if (d.due <= time_.time) {
                due.push_back(d);
                return true;
            }
            return false;
        });
        for (auto& d : due)
            if (SceneObject* o = d.target.get()) destroyImmediate(*o);
    }

    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        loadScene(name);
    }
    releaseGraveyard();
}

}  // namespace glom
