#pragma once
// The two providers this build has. A phone build adds the vendor's SDK as a third.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/core/ref.h"

namespace glom {

class SceneObject;
class Label;

// Headless runs, tests and the console: readiness is set by hand, an advertisement stays on show
// until the script closes it with a result.
class ScriptedAdProvider : public AdProvider {
public:
    explicit ScriptedAdProvider(AdService& service) : service_(service) {}

    void initialize(const std::string&, bool) override {}
    bool isReady(const std::string& placement) override;
    void present(const std::string& placement, std::uint64_t id) override;

    void setReady(const std::string& placement, bool ready) { ready_[placement] = ready; }
    // Closes what is on show with `result`. With nothing on show it reports the last shown
    // advertisement again, as a faulty network might; the service drops it. Returns whether a
    // completion was delivered.
    bool complete(ShowResult result);

private:
    AdService& service_;
    std::map<std::string, bool> ready_;
    std::uint64_t lastShown_ = 0;
};

// How the desktop's own provider behaves; read from a small JSON file (docs/ads.md).
struct LocalAdSettings {
    // Seconds from initialisation until a placement is ready; a placement not listed is ready at
    // once, a negative delay never.
    std::map<std::string, double> readyAfter;
    double videoSeconds = 5;            // countdown of a full-screen advertisement
    double skipAfterSeconds = 2;        // the skip control appears after this long
    std::vector<std::string> messages;  // the house messages the banner and videos show

    static LocalAdSettings defaults();
    // Throws std::runtime_error naming the file and field on a bad file.
    static LocalAdSettings load(const std::filesystem::path& file);
};

// The desktop: house advertisements drawn by the game's own interface. A full-screen overlay with
// a countdown and a skip / close control that takes the input; a banner strip anchored where the
// game asks. Both live on objects of their own that survive scene loads.
class LocalAdProvider : public AdProvider {
public:
    LocalAdProvider(World& world, AdService& service, LocalAdSettings settings);
    ~LocalAdProvider() override;

    void initialize(const std::string& gameId, bool testMode) override;
    bool isReady(const std::string& placement) override;
    void present(const std::string& placement, std::uint64_t id) override;
    void bannerChanged() override;
    void frame(float unscaledDt) override;

    // The controls of the overlay, as the player's clicks reach them.
    void skip();
    void close();

private:
    void finish(ShowResult r);
    SceneObject& overlayObject();
    SceneObject& bannerObject();
    const std::string& message(std::size_t i) const;

    World& world_;
    AdService& service_;
    LocalAdSettings settings_;
    double sinceInit_ = 0;
    bool initialized_ = false;
    std::uint64_t showing_ = 0;
    std::string placement_;
    double remaining_ = 0, elapsed_ = 0;
    std::size_t shownCount_ = 0;
    Ref<SceneObject> overlay_, banner_;
};

}  // namespace glom
