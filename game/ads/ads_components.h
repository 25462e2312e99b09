#pragma once
// The game's three advertisements, shown through the engine's advertising service:
// `BannerAd` puts the banner up when its screen starts (once its placement is ready),
// `InterstitialAd` shows a full-screen video on request, and `RewardedVideoAd` waits for a
// rewarded video and grants `rewardedCoins` when one is watched to the end. Around a full-screen
// advertisement asked for from a button the music goes silent, and comes back at 0.75 with the
// default banner when it completes.
#include <cstdint>
#include <string>

#include "engine/ads/ads.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class AudioSource;

class BannerAd : public Component {
public:
    BannerAd() { setHooks(kHookNone); }

    std::string game_id;  // the network's identifier of this game (a numeric text)
    // Where the banner is anchored; in scene data "TopLeft", "TopCenter", "TopRight", "Center",
    // "BottomLeft", "BottomCenter" or "BottomRight".
    BannerPosition position = BannerPosition::BottomCenter;

    static inline std::string banner_ad = "BannerBottom";
    // The banner whose scene started last; the static and button operations act through it.
    static inline Ref<BannerAd> instance;

    void onStart() override;

    // Starts the banner routine on `instance` and logs "banner ad".
    static void ShowBanner();
    void ShowBannerStatic() { ShowBanner(); }
    // Starts the banner routine on `instance`.
    void ShowBannerClick();

    Routine BannerRoutine();
};

class InterstitialAd : public Component {
public:
    InterstitialAd() { setHooks(kHookNone); }

    std::string game_id;
    Ref<AudioSource> musicPlayer;

    static inline std::string video_ad = "video";

    void onStart() override;

    // Shows the video if one is ready, and hides the banner.
    static void ShowAd(World& world);
    void ShowAdOp() { ShowAd(world()); }
    // The same from a button, with the music silenced until it completes; with nothing ready,
    // the default banner and the music at 0.75 at once.
    void ShowAdClick();
    void AdFinished(ShowResult result);
};

class RewardedVideoAd : public Component {
public:
    RewardedVideoAd() { setHooks(kHookNone); }

    std::string game_id;
    std::int32_t rewardedCoins = 0;
    Ref<AudioSource> musicPlayer;

    static inline std::string rewardedVideo_ad = "rewardedVideo";
    static inline Ref<RewardedVideoAd> instance;

    void onStart() override;

    // Starts the rewarded routine on `instance`.
    static void ShowAd();
    void ShowAdStatic() { ShowAd(); }
    // The same, and the music silenced while it waits and plays.
    void ShowAdClick();
    void AdFinished(ShowResult result);

    Routine RewardedRoutine();
};

}  // namespace glom
