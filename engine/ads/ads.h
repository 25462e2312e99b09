#pragma once
// The advertising service: what the game asks of an outside ad network, behind one interface so
// that a phone build plugs a vendor's SDK in as a provider. Two faces, as ad networks offer them:
//
//  - Advertisements: placements that are ready or not, a full-screen advertisement shown with an
//    optional completion callback, and one banner (anchor, show a placement, show the default
//    banner, hide it and keep it for later);
//  - PlacementContent: the content of a placement, shown only when it is a showable advertisement.
//
// The service owns the bookkeeping the game relies on: one advertisement on show at a time, its
// completion delivered exactly once, on the main thread, after it has closed. A completion for an
// advertisement that is no longer on show (a stray or second one from a faulty provider) is
// logged and dropped, so it can never grant a reward twice.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace glom {

class World;

enum class ShowResult { Finished, Skipped, Failed };
// "finished", "skipped", "failed"; parse returns nullopt for anything else.
const char* showResultName(ShowResult r);
std::optional<ShowResult> parseShowResult(std::string_view s);

enum class BannerPosition { TopLeft, TopCenter, TopRight, Center, BottomLeft, BottomCenter, BottomRight };
// The scene-data names ("BottomCenter") and the short form the console prints ("bottom").
const char* bannerPositionName(BannerPosition p);
const char* bannerPositionShortName(BannerPosition p);
std::optional<BannerPosition> parseBannerPosition(std::string_view s);

using AdCompletion = std::function<void(ShowResult)>;

class AdService;

// The outside network. It only shows and reports; the service decides what a report means.
class AdProvider {
public:
    virtual ~AdProvider() = default;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool isReady(const std::string& placement) = 0;
    // Whether the placement's content is an advertisement that can be shown (ready placements
    // of a working network always are).
    virtual bool isShowable(const std::string& placement) { return isReady(placement); }
    // Starts showing; the provider reports the end with AdService::closed(id, result).
    virtual void present(const std::string& placement, std::uint64_t id) = 0;
    virtual void bannerChanged() {}
    // Once per frame, in the input step (a countdown, readiness that arrives over time).
    virtual void frame(float /*unscaledDt*/) {}
    virtual void sceneUnloading() {}
};

struct BannerState {
    bool shown = false;
    bool isDefault = false;  // the provider's own banner rather than a placement
    std::string placement;
    BannerPosition position = BannerPosition::BottomCenter;
};

class AdService {
public:
    explicit AdService(World& world);
    ~AdService();

    void setProvider(std::unique_ptr<AdProvider> provider);
    AdProvider& provider() { return *provider_; }

    // --- the advertisement face --------------------------------------------------------------
    void initialize(const std::string& gameId, bool testMode);
    bool isReady(const std::string& placement);
    // Shows a full-screen advertisement; `done` (may be empty) receives its result once.
    // Returns false (and shows nothing) when another one is on show.
    bool show(const std::string& placement, AdCompletion done = {});
    void setBannerPosition(BannerPosition p);
    void showBanner(const std::string& placement);
    void showDefaultBanner();
    void hideBanner();

    // --- the placement-content face -----------------------------------------------------------
    struct Content {
        std::string placement;
        bool showable = false;
    };
    Content content(const std::string& placement);
    bool showContent(const Content& c, AdCompletion done);

    // --- for providers and read-outs ----------------------------------------------------------
    // The provider's report that advertisement `id` closed. Delivers the completion when `id` is
    // the one on show; otherwise logs and returns false.
    bool closed(std::uint64_t id, ShowResult result);
    // The advertisement on show: its id (0: none) and placement.
    std::uint64_t onShowId() const { return onShow_ ? onShow_->id : 0; }
    const std::string& onShowPlacement() const;
    const BannerState& banner() const { return banner_; }
    const std::string& gameId() const { return gameId_; }
    bool initialized() const { return initialized_; }
    bool testMode() const { return testMode_; }

    void frame(float unscaledDt);
    void sceneUnloading();

private:
    struct OnShow {
        std::uint64_t id;
        std::string placement;
        AdCompletion done;
    };
    World& world_;
    std::unique_ptr<AdProvider> provider_;
    std::optional<OnShow> onShow_;
    std::uint64_t nextId_ = 1;
    BannerState banner_;
    std::string gameId_;
    bool initialized_ = false, testMode_ = false;
};

// The world's advertising service (made with every world; headless worlds get the scripted
// provider, a window the local one).
AdService& ads(World& world);

}  // namespace glom
