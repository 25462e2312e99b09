/*
 * Connects three scene components to the advertising service and registers them with their scene
 * fields and operations. Each initializes the service when it starts; the banner and rewarded
 * components also record themselves in a static `instance`, through which their show operations
 * run. Those two wait in a routine until their placement is ready, while the interstitial decides
 * at once. Full-screen advertisements shown with a completion report back to AdFinished, which
 * restores the default banner and the music and, for a rewarded video watched to the end, stores
 * the coins.
 */
#include "game/ads/ads_components.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "game/common/store_keys.h"
#include "game/economy/coin.h"

namespace glom {

#ifndef GLOM_ADS_GAME_ID
#error "GLOM_ADS_GAME_ID must be set by the build (a CMake cache variable)"
#endif

namespace {
// The game identifier is a setting of the build; scene data may still name one of its own.
std::string gameId(const std::string& fromScene) { return fromScene.empty() ? std::string(GLOM_ADS_GAME_ID) : fromScene; }
}  // namespace

namespace {

// The music level once an advertisement is over.
constexpr float kMusicAfterAd = 0.75f;

// A completion reaches its component only while that component lives: an advertisement that
// outlasts its screen completes into nothing.
template <typename C>
AdCompletion completionOf(C& component) {
    // The closure holds a Ref instead of a raw pointer, and looks the component up only when the
    // advertisement completes. C must offer AdFinished(ShowResult).
    Ref<C> target(&component);
    return [target](ShowResult r) {
        if (C* c = target.get()) c->world().guard(*c, "AdFinished", [&] { c->AdFinished(r); });
    };
}

}  // namespace

// --- BannerAd --------------------------------------------------------------------------------------

void BannerAd::onStart() {
    // Set before ShowBanner, which reaches the component through `instance`.
    instance = this;
    ads(world()).initialize(gameId(game_id), false);
    ShowBanner();
}

// Some BannerAd must have started first, as only onStart sets `instance`. The routine belongs to
// that component, whichever one the call came from.
void BannerAd::ShowBanner() {
    BannerAd& banner = *instance;
    banner.startRoutine(banner.BannerRoutine());
    log().info("banner ad");
}

void BannerAd::ShowBannerClick() {
    BannerAd& banner = *instance;
    banner.startRoutine(banner.BannerRoutine());
}

// Checks once per frame and has no time limit, so a placement that is not ready simply keeps the
// routine waiting without blocking the game.
Routine BannerAd::BannerRoutine() {
    AdService& service = ads(world());
    while (!service.isReady(banner_ad)) co_await NextFrame{};
    // Anchored before it is shown, so the banner does not first appear at an earlier position.
    service.setBannerPosition(position);
    service.showBanner(banner_ad);
}

// --- InterstitialAd ----------------------------------------------------------------------------------

void InterstitialAd::onStart() { ads(world()).initialize(gameId(game_id), false); }

// With no video ready nothing changes and the banner stays up. No completion is passed, so
// AdFinished does not follow from this call and the music is left alone.
void InterstitialAd::ShowAd(World& world) {
    AdService& service = ads(world);
    if (!service.isReady(video_ad)) return;
    service.show(video_ad);
    service.hideBanner();
}

// Unlike ShowAd, this passes a completion, which is what later brings back the banner and the
// music. With no video ready there will be no completion, so the same restoring steps are done
// here directly.
void InterstitialAd::ShowAdClick() {
    AdService& service = ads(world());
    if (service.isReady(video_ad)) {
        service.show(video_ad, completionOf(*this));
        service.hideBanner();
        musicPlayer->setVolume(0);
    } else {
        service.showDefaultBanner();
        musicPlayer->setVolume(kMusicAfterAd);
    }
}

// The result is ignored: finished, skipped or failed, the screen returns to the same state.
void InterstitialAd::AdFinished(ShowResult) {
    ads(world()).showDefaultBanner();
    musicPlayer->setVolume(kMusicAfterAd);
}

// --- RewardedVideoAd ---------------------------------------------------------------------------------

void RewardedVideoAd::onStart() {
    ads(world()).initialize(gameId(game_id), false);
    // The last component to start takes over both show operations, including those called on
    // another one.
    instance = this;
}

void RewardedVideoAd::ShowAd() {
    RewardedVideoAd& ad = *instance;
    ad.startRoutine(ad.RewardedRoutine());
}

void RewardedVideoAd::ShowAdClick() {
    RewardedVideoAd& ad = *instance;
    ad.startRoutine(ad.RewardedRoutine());
    musicPlayer->setVolume(0);
}

Routine RewardedVideoAd::RewardedRoutine() {
    AdService& service = ads(world());
    while (!service.isReady(rewardedVideo_ad)) co_await NextFrame{};
    // Asked for only after the wait, so it describes the placement as it is when ready. The
    // completion goes to the component running this routine, which is the one `instance` named
    // when it was started.
    AdService::Content content = service.content(rewardedVideo_ad);
    if (content.showable) service.showContent(content, completionOf(*this));
}

void RewardedVideoAd::AdFinished(ShowResult result) {
    if (result == ShowResult::Finished) {
        log().info("Reward");
        // The stored value is a new total, not an increment: 50 rewarded coins on top of 120 write
        // 170. Saving follows at once, so the reward does not depend on a later save.
        std::int32_t total = rewardedCoins + Coin::coins;
        Store& store = world().store();
        store.setInt(keys::Coins, total);
        store.save();
    } else {
        log().info("Skipped");
    }
    // Outside the branch, because a skipped or failed video must bring back the banner and the
    // music as well.
    ads(world()).showDefaultBanner();
    musicPlayer->setVolume(kMusicAfterAd);
}

// --- schema ------------------------------------------------------------------------------------------

template <>
struct Codec<BannerPosition> {
    static constexpr const char* name =
        "\"TopLeft\", \"TopCenter\", \"TopRight\", \"Center\", \"BottomLeft\", \"BottomCenter\" or \"BottomRight\"";
    static Json toJson(const BannerPosition& v) { return bannerPositionName(v); }
    static void fromJson(BannerPosition& v, const Json& j, ValueContext& c) {
        // A value that is not a string and an unknown name fail alike. The error is thrown before
        // v is assigned, so the field keeps its previous position, and the message reuses `name`
        // as the list of accepted words.
        auto p = j.is_string() ? parseBannerPosition(j.get<std::string>()) : std::nullopt;
        if (!p) throw SchemaError(c.jsonPath, std::string("expected ") + name);
        v = *p;
    }
};

// AdFinished is registered as an operation and takes a ShowResult, so its argument needs a text
// form. Both codecs must be specialised ahead of the registrations below that use them.
template <>
struct Codec<ShowResult> {
    static constexpr const char* name = "\"finished\", \"skipped\" or \"failed\"";
    static Json toJson(const ShowResult& v) { return showResultName(v); }
    static void fromJson(ShowResult& v, const Json& j, ValueContext& c) {
        auto r = j.is_string() ? parseShowResult(j.get<std::string>()) : std::nullopt;
        if (!r) throw SchemaError(c.jsonPath, std::string("expected ") + name);
        v = *r;
    }
};

GLOM_STATIC(BannerAd, banner_ad);
GLOM_STATIC(BannerAd, instance);
GLOM_STATIC(InterstitialAd, video_ad);
GLOM_STATIC(RewardedVideoAd, rewardedVideo_ad);
GLOM_STATIC(RewardedVideoAd, instance);

static const TypeRegistration<BannerAd> bannerReg("BannerAd", [](auto& t) {
    t.field("game_id", &BannerAd::game_id);
    t.field("position", &BannerAd::position);
    // Bound through the member wrapper, since the address of the static ShowBanner is a plain
    // function pointer and not a member pointer.
    t.op("ShowBanner", &BannerAd::ShowBannerStatic);
    t.op("ShowBannerClick", &BannerAd::ShowBannerClick);
});

static const TypeRegistration<InterstitialAd> interstitialReg("InterstitialAd", [](auto& t) {
    t.field("game_id", &InterstitialAd::game_id);
    t.field("musicPlayer", &InterstitialAd::musicPlayer);
    // The wrapper supplies the component's own world, which the static ShowAd expects as an
    // argument.
    t.op("ShowAd", &InterstitialAd::ShowAdOp);
    t.op("ShowAdClick", &InterstitialAd::ShowAdClick);
    t.op("AdFinished", &InterstitialAd::AdFinished);
});

static const TypeRegistration<RewardedVideoAd> rewardedReg("RewardedVideoAd", [](auto& t) {
    t.field("game_id", &RewardedVideoAd::game_id);
    t.field("rewardedCoins", &RewardedVideoAd::rewardedCoins);
    t.field("musicPlayer", &RewardedVideoAd::musicPlayer);
    t.op("ShowAd", &RewardedVideoAd::ShowAdStatic);
    t.op("ShowAdClick", &RewardedVideoAd::ShowAdClick);
    t.op("AdFinished", &RewardedVideoAd::AdFinished);
});

}  // namespace glom
