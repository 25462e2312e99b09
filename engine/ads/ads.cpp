/*
 * Lets a world show one advertisement at a time and keeps its banner's state, while a replaceable
 * provider does the presenting. A request is recorded under a fresh id that goes to the provider,
 * and only a completion carrying that id ends it and runs the caller's callback. Banner calls
 * change the shared record first and then notify the provider. A service registered at start-up
 * passes the world's input step and scene unloads on to the provider.
 */
#include "engine/ads/ads.h"

#include <stdexcept>

#include "engine/ads/providers.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

namespace glom {

const char* showResultName(ShowResult r) {
    switch (r) {
        case ShowResult::Finished:
            return "finished";
        case ShowResult::Skipped:
            return "skipped";
        case ShowResult::Failed:
            return "failed";
    }
    // Reached only by a value outside the cases above, which then counts as a failure.
    return "failed";
}

// The match is exact and case-sensitive, so "Finished" gives nullopt.
std::optional<ShowResult> parseShowResult(std::string_view s) {
    if (s == "finished") return ShowResult::Finished;
    if (s == "skipped") return ShowResult::Skipped;
    if (s == "failed") return ShowResult::Failed;
    return std::nullopt;
}

namespace {
struct PositionName {
    BannerPosition position;
    const char* name;
    const char* shortName;
};
// The lookups below all read this table; a position without a row would be named as the bottom
// centre.
constexpr PositionName kPositions[] = {
    {BannerPosition::TopLeft, "TopLeft", "top-left"},
    {BannerPosition::TopCenter, "TopCenter", "top"},
    {BannerPosition::TopRight, "TopRight", "top-right"},
    {BannerPosition::Center, "Center", "center"},
    {BannerPosition::BottomLeft, "BottomLeft", "bottom-left"},
    {BannerPosition::BottomCenter, "BottomCenter", "bottom"},
    {BannerPosition::BottomRight, "BottomRight", "bottom-right"},
};
}  // namespace

const char* bannerPositionName(BannerPosition p) {
    for (const auto& e : kPositions)
        if (e.position == p) return e.name;
    return "BottomCenter";
}

const char* bannerPositionShortName(BannerPosition p) {
    for (const auto& e : kPositions)
        if (e.position == p) return e.shortName;
    return "bottom";
}

// Accepts only the long names: "TopLeft" parses, "top-left" gives nullopt.
std::optional<BannerPosition> parseBannerPosition(std::string_view s) {
    for (const auto& e : kPositions)
        if (s == e.name) return e.position;
    return std::nullopt;
}

// --- the service ---------------------------------------------------------------------------------

AdService::AdService(World& world) : world_(world), provider_(std::make_unique<ScriptedAdProvider>(*this)) {}
AdService::~AdService() = default;

// The old provider is destroyed here and the new one must not be null, since calls go to it
// unchecked. It is not initialized here: initialize reaches only the provider in place when it is
// called.
void AdService::setProvider(std::unique_ptr<AdProvider> provider) { provider_ = std::move(provider); }

void AdService::initialize(const std::string& gameId, bool testMode) {
    gameId_ = gameId;
    testMode_ = testMode;
    initialized_ = true;
    provider_->initialize(gameId, testMode);
}

bool AdService::isReady(const std::string& placement) { return provider_->isReady(placement); }

// On false the callback is dropped without being called, so the caller must handle the refusal
// itself.
bool AdService::show(const std::string& placement, AdCompletion done) {
    if (onShow_) {
        log().info(fmt::format("ads: '{}' not shown, '{}' is still on show", placement, onShow_->placement));
        return false;
    }
    const std::uint64_t id = nextId_++;
    // Recorded before present runs, so a provider that reports completion from inside that call
    // already finds its id on show.
    onShow_ = OnShow{id, placement, std::move(done)};
    provider_->present(placement, id);
    return true;
}

void AdService::setBannerPosition(BannerPosition p) {
    banner_.position = p;
    provider_->bannerChanged();
}

void AdService::showBanner(const std::string& placement) {
    banner_.shown = true;
    banner_.isDefault = false;
    banner_.placement = placement;
    provider_->bannerChanged();
}

// The placement keeps its last value, so isDefault has to be read before it.
void AdService::showDefaultBanner() {
    banner_.shown = true;
    banner_.isDefault = true;
    provider_->bannerChanged();
}

void AdService::hideBanner() {
    banner_.shown = false;
    provider_->bannerChanged();
}

// The answer is a snapshot: showContent tests the stored flag and does not ask the provider again.
AdService::Content AdService::content(const std::string& placement) {
    return Content{placement, provider_->isReady(placement) && provider_->isShowable(placement)};
}

bool AdService::showContent(const Content& c, AdCompletion done) {
    if (!c.showable) return false;
    return show(c.placement, std::move(done));
}

// Ids tell a late or repeated completion from the current one: with 2 on show, a second close of 1
// is refused and 2 stays.
bool AdService::closed(std::uint64_t id, ShowResult result) {
    if (!onShow_ || onShow_->id != id) {
        log().info(fmt::format("ads: {} completion of an advertisement that is not on show ignored", showResultName(result)));
        return false;
    }
    // Taken off the record before the callback runs: whatever the callback does (even show the
    // next advertisement), this one can never complete again.
    AdCompletion done = std::move(onShow_->done);
    onShow_.reset();
    if (done) done(result);
    return true;
}

// The reference points into the record while something is on show, so copy the string if it must
// outlast the close.
const std::string& AdService::onShowPlacement() const {
    static const std::string none;
    return onShow_ ? onShow_->placement : none;
}

void AdService::frame(float unscaledDt) { provider_->frame(unscaledDt); }

void AdService::sceneUnloading() {
    // A banner belongs to the screen that asked for it: the next screen shows its own or none,
    // so a menu's banner never covers a level's controls.
    if (banner_.shown) hideBanner();
    provider_->sceneUnloading();
}

namespace {

class AdFrameService : public Service {
public:
    explicit AdFrameService(World& w) : world_(w), ads(w) {}
    // Countdowns run on unscaled time: a paused game does not hold an advertisement on screen.
    void processInput() override { ads.frame(world_.time().unscaledDeltaTime); }
    void sceneUnloading() override { ads.sceneUnloading(); }

private:
    World& world_;

public:
    AdService ads;
};

// The flag exists only so that its initializer registers the factory during static initialization.
const bool registered = [] {
    World::registerServiceFactory([](World& w) { w.addService<AdFrameService>(w); });
    return true;
}();

}  // namespace

// The reference is to a member of the world's service, so it must not be kept longer than that
// service.
AdService& ads(World& world) {
    auto* s = world.service<AdFrameService>();
    if (!s) throw std::logic_error("this world has no advertising service");
    return s->ads;
}

}  // namespace glom
