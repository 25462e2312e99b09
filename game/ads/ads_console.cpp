// The advertising service from the console, and the desktop's own provider in a window.
#include <filesystem>

#include "engine/ads/providers.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/platform/console.h"
#include "engine/platform/launch.h"
#include "engine/scene/world.h"
#include "game/ads/ads_components.h"

namespace glom {

namespace {

// The music the advertisements silence: the rewarded video's source, else an interstitial's.
AudioSource* adMusic(World& world) {
    // A rewarded video without a music source does not end the search; it falls through to the
    // interstitials.
    if (RewardedVideoAd* r = RewardedVideoAd::instance.get())
        if (AudioSource* a = r->musicPlayer.get()) return a;
    // The first interstitial that has a source wins, in the order findComponents returns them.
    for (InterstitialAd* i : world.findComponents<InterstitialAd>())
        if (AudioSource* a = i->musicPlayer.get()) return a;
    return nullptr;
}

// Builds the one-line answer of "ads state". With no banner, no show in progress and no music
// source it reads "banner hidden, showing -, music -".
std::string adState(World& world) {
    AdService& s = ads(world);
    const BannerState& b = s.banner();
    std::string line = b.shown ? std::string("banner shown ") + bannerPositionShortName(b.position) : "banner hidden";
    line += ", showing " + (s.onShowId() ? s.onShowPlacement() : std::string("-"));
    AudioSource* music = adMusic(world);
    // The invariant culture keeps the number's format the same on every machine, so scripts can
    // compare the line.
    line += ", music " + (music ? formatFloat(music->volume(), invariantCulture()) : std::string("-"));
    return line;
}

// Casting the pointer gives null for another kind of provider, which becomes a console error here.
// "ready" and "complete" pass through this check; "state" does not, so it works with whatever
// provider is set.
ScriptedAdProvider& scripted(World& world) {
    auto* p = dynamic_cast<ScriptedAdProvider*>(&ads(world).provider());
    if (!p) throw ConsoleError("the advertising provider is not the scripted one");
    return *p;
}

const ConsoleCommandRegistration adsCommand(
    "ads", "ads ready PLACEMENT true|false | ads complete finished|skipped|failed | ads state",
    [](Console& c, CommandArgs& args) {
        std::string what = args.word("ads command (ready, complete or state)");
        World& world = c.world();
        if (what == "ready") {
            std::string placement = args.word("placement");
            std::string flag = args.word("true or false");
            args.end();
            // Checked before the provider is touched: a misspelt flag such as "True" is an error
            // and changes nothing, rather than counting as false.
            if (flag != "true" && flag != "false") throw ConsoleError("expected true or false, not '" + flag + "'");
            scripted(world).setReady(placement, flag == "true");
            return std::string("ok");
        }
        if (what == "complete") {
            std::string result = args.word("result (finished, skipped or failed)");
            args.end();
            auto r = parseShowResult(result);
            if (!r) throw ConsoleError("expected finished, skipped or failed, not '" + result + "'");
            // The reply tells a script whether the provider accepted the result: "ignored" means
            // complete() returned false.
            return std::string(scripted(world).complete(*r) ? "ok" : "ignored");
        }
        if (what == "state") {
            args.end();
            return adState(world);
        }
        throw ConsoleError("unknown ads command '" + what + "' (expected ready, complete or state)");
    });

// A window gets house advertisements. Settings come from ads.json in the data folder when there
// is one (a bad file is reported and the defaults are used).
const StartupHookRegistration localAds([](World& world, const LaunchOptions& options) {
    // Headless runs leave before the provider is replaced, so they keep the one the service
    // already has.
    if (options.headless) return;
    LocalAdSettings settings = LocalAdSettings::defaults();
    std::filesystem::path file = options.dataDir / "ads.json";
    // With an error code the existence check reports failure instead of throwing; a path that
    // cannot be examined counts as absent and the defaults stay.
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        try {
            // The assignment happens only once load() has returned, so a throw leaves the defaults
            // from above in place.
            settings = LocalAdSettings::load(file);
        } catch (const std::exception& e) {
            log().error(std::string("ads: ") + e.what() + "; using the default settings");
        }
    }
    AdService& service = ads(world);
    service.setProvider(std::make_unique<LocalAdProvider>(world, service, std::move(settings)));
});

}  // namespace

}  // namespace glom
