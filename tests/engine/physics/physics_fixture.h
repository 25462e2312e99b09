#pragma once
// Scenes for the physics tests: a few lines of scene file each, loaded through the real loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics2d.h"
#include "engine/scene/world.h"

namespace glom::test {

// Writes down every physics event its object gets, as "Object.event:Other": into its own `out`
// where one is set (scenes that run two worlds side by side), else into the test's `sink`.
class EventLog : public Component {
public:
    EventLog() { setHooks(kHookNone); }
    static std::vector<std::string>* sink;
    std::vector<std::string>* out = nullptr;
    void put(const char* what, const SceneObject& other) {
        if (auto* to = out ? out : sink) to->push_back(object().name() + "." + what + ":" + other.name());
    }
    void onTriggerEnter(Collider& o) override { put("triggerEnter", o.object()); }
    void onTriggerExit(Collider& o) override { put("triggerExit", o.object()); }
    void onContactEnter(const Collision& c) override { put("contactEnter", *c.object); }
    void onContactStay(const Collision& c) override { put("contactStay", *c.object); }
    void onContactExit(const Collision& c) override { put("contactExit", *c.object); }
    void onTriggerEnter2D(Collider2D& o) override { put("trigger2D", o.object()); }
};

class PhysicsScene : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("glom-physics-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        world.addSceneFolder(dir);
        EventLog::sink = &events;
    }
    void TearDown() override {
        EventLog::sink = nullptr;
        std::filesystem::remove_all(dir);
    }
    // Loads a scene whose "objects" array is `objects` (plus any other top-level keys in `extra`).
    void load(const std::string& objects, const std::string& extra = "") {
        std::string err;
        ASSERT_TRUE(tryLoad(objects, extra, &err)) << err;
    }
    bool tryLoad(const std::string& objects, const std::string& extra, std::string* err) {
        std::ofstream(dir / "Scene.json") << "{" << extra << (extra.empty() ? "" : ",") << "\"objects\": [" << objects << "]}";
        return world.loadScene("Scene", err);
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.frame(Time::kFixedDeltaTime);
    }
    SceneObject& obj(const char* path) {
        SceneObject* o = world.find(path);
        if (!o) throw std::runtime_error(std::string("no object ") + path);
        return *o;
    }
    template <typename T>
    T& comp(const char* path) {
        T* c = obj(path).getComponent<T>();
        if (!c) throw std::runtime_error(std::string("no component on ") + path);
        return *c;
    }
    Physics& phys() { return physics(world); }
    std::size_t count(const std::string& e) const { return std::count(events.begin(), events.end(), e); }

    std::filesystem::path dir;
    World world;
    std::vector<std::string> events;
};

// A flat static ground whose top is at y = 0.
inline const char* kGround = R"({"name": "Ground", "position": [0, -0.5, 0],
  "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]})";

}  // namespace glom::test
