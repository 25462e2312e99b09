// Advertisements end to end: the game's three components over the advertising service, with the
// scripted provider the headless runs use, the console's read-outs, and the desktop's own
// provider with its overlay and settings file. Scenes come from tests/data/ads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ads/providers.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/platform/console.h"
#include "engine/platform/headless.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/widgets.h"
#include "game/ads/ads_components.h"
#include "game/common/store_keys.h"
#include "game/economy/coin.h"

namespace glom {
namespace {

namespace fs = std::filesystem;

// Drives the advertising components through console commands, in a World whose store lives in a
// temporary folder made for the test. "ads ready" makes a placement available, "ads complete" ends
// the one on show, and "ads state" reads the outcome back. load() has to come first, because it
// builds the scene and runs the start hooks. Rewards are checked by opening the store file a
// second time, so a coin count that was set but not saved fails. LocalAdsTest keeps this setup but
// replaces the provider with one that runs on delays and is operated through its overlay's
// buttons.
class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static state outlives a World, so it is reset both before and after a test; otherwise
        // one test's values could reach the next.
        Statics::instance().resetAll();
        markLog();
        log().setEcho(false);
        // The process id and the test name together keep tests that run in parallel processes from
        // sharing a save file.
        dir = fs::temp_directory_path() /
              ("glom-ads-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids get reused, so a folder left by an interrupted run could otherwise supply an
        // old save.
        fs::remove_all(dir);
        fs::create_directories(dir);
        world.setStore(Store::open(dir / Store::kFileName));
        world.addSceneFolder(fs::path(GLOM_TEST_DATA) / "ads");
    }
    // Runs before the fixture's members are destroyed, so world still exists while the statics are
    // reset. Echo is switched back on because the log is shared with the tests that follow.
    void TearDown() override {
        Statics::instance().resetAll();
        log().setEcho(true);
        fs::remove_all(dir);
    }

    // May be called again in the same test to move to another screen. It returns void because
    // ASSERT_TRUE leaves the function with a bare return.
    void load(const char* scene) {
        std::string err;
        ASSERT_TRUE(world.loadScene(scene, &err)) << err;
        world.frame(kFrame);  // start hooks
    }
    // Gives the reply line, or a marker text when execute() returns nothing, so that a failed
    // comparison prints something readable and an empty result is not dereferenced.
    std::string run(std::string_view line) {
        auto r = console.execute(line);
        return r ? r->line : std::string("<no command>");
    }
    float music() { return world.find("Music")->getComponent<AudioSource>()->volume(); }
    // Whether `line` was logged since the last markLog() (the log is the whole run's).
    bool logged(const std::string& line) {
        const auto& lines = log().lines();
        // The mark is clamped to the present number of lines: if the log has been shortened since,
        // the search covers an empty range and does not start past the end. The whole text must
        // match, so "Reward" does not find a longer line.
        return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(logMark, lines.size())), lines.end(),
                           [&](const Log::Line& l) { return l.text == line; });
    }
    void markLog() { logMark = log().lines().size(); }
    std::size_t logMark = 0;
    // The value saved on disk, as the next run of the game will read it.
    int savedCoins() { return Store::open(dir / Store::kFileName)->getInt(keys::Coins, -1); }

    static constexpr float kFrame = 1.0f / 60.0f;
    fs::path dir;
    // Members are built in declaration order. loop is given world, and console is given both, so
    // this order must stay.
    World world;
    HeadlessLoop loop{world, HeadlessOptions{}};
    Console console{world, loop};
};

TEST_F(AdsTest, TheBannerWaitsForItsPlacementHoweverLongItTakes) {
    load("AdsScreen");
    EXPECT_TRUE(logged("banner ad"));
    EXPECT_EQ(ads(world).gameId(), "3141592");
    EXPECT_FALSE(ads(world).testMode());
    run("frames 3000");
    // The reply holds the banner with its position, the placement on show ("-" for none) and the
    // music volume. Waiting has changed nothing: the banner is still hidden and the volume still
    // 1.
    EXPECT_EQ(run("ads state"), "banner hidden, showing -, music 1");
    EXPECT_EQ(run("ads ready BannerBottom true"), "ok");
    run("frames 1");
    EXPECT_EQ(run("ads state"), "banner shown bottom, showing -, music 1");
    // A press of the banner button starts another routine, without the log line.
    markLog();
    world.find("Ads")->getComponent<BannerAd>()->ShowBannerClick();
    EXPECT_FALSE(logged("banner ad"));
}

TEST_F(AdsTest, AFinishedRewardedVideoAddsTheCoinsToTheGameWideCountAndSaves) {
    load("AdsScreen");
    Coin::coins = 120;
    world.store().setInt(keys::Coins, 120);
    world.store().save();
    auto* rewarded = world.find("Ads")->getComponent<RewardedVideoAd>();
    rewarded->ShowAdClick();
    // Silent while it waits, however long.
    run("frames 600");
    // The click alone mutes the music, before any video is ready to show.
    EXPECT_EQ(music(), 0.0f);
    EXPECT_EQ(run("ads state"), "banner hidden, showing -, music 0");
    run("ads ready rewardedVideo true");
    run("frames 1");
    EXPECT_EQ(run("ads state"), "banner hidden, showing rewardedVideo, music 0");
    EXPECT_EQ(run("ads complete finished"), "ok");
    EXPECT_TRUE(logged("Reward"));
    // The count of 120 plus the component's rewardedCoins of 50 makes 170. The next check reads
    // the file, which proves that the completion also saved.
    EXPECT_EQ(world.store().getInt(keys::Coins), 170);
    EXPECT_EQ(savedCoins(), 170);
    EXPECT_EQ(Coin::coins, 120) << "the mirror is the coin display's to reload";
    // The banner comes back although BannerBottom was never made ready here, and the music goes to
    // 0.75, not to the 1 it had when the scene loaded.
    EXPECT_EQ(run("ads state"), "banner shown bottom, showing -, music 0.75");
    // A second completion of the same video, or one with nothing on show, grants nothing.
    EXPECT_EQ(run("ads complete finished"), "ignored");
    EXPECT_EQ(savedCoins(), 170);
}

// Both results must take the same path: log "Skipped", leave the saved count alone, and still
// bring back the banner and the music.
TEST_F(AdsTest, ASkippedOrFailedRewardedVideoGrantsNothing) {
    for (const char* result : {"skipped", "failed"}) {
        load("AdsScreen");
        Coin::coins = 120;
        world.store().setInt(keys::Coins, 120);
        world.store().save();
        // Marked again on each pass, so the "Skipped" line of the first result cannot satisfy the
        // check for the second.
        markLog();
        run("ads ready rewardedVideo true");
        // The placement is ready before the click, so the video is expected on show without
        // running a frame in between.
        run("call Ads RewardedVideoAd ShowAdClick");
        ASSERT_EQ(run("ads state"), "banner hidden, showing rewardedVideo, music 0") << result;
        EXPECT_EQ(run(std::string("ads complete ") + result), "ok");
        EXPECT_TRUE(logged("Skipped")) << result;
        EXPECT_FALSE(logged("Reward")) << result;
        EXPECT_EQ(savedCoins(), 120) << result;
        EXPECT_EQ(run("ads state"), "banner shown bottom, showing -, music 0.75") << result;
    }
}

// Unlike the rewarded video, the interstitial does not wait for its placement: with nothing ready,
// the click goes straight to the state that follows a completed ad.
TEST_F(AdsTest, TheInterstitialButtonWithNothingReadyBringsTheDefaultBannerAndMusicBack) {
    load("AdsScreen");
    auto* interstitial = world.find("Ads")->getComponent<InterstitialAd>();
    interstitial->ShowAdClick();
    EXPECT_EQ(run("ads state"), "banner shown bottom, showing -, music 0.75");
}

TEST_F(AdsTest, AnInterstitialFromItsButtonSilencesTheMusicUntilItCompletes) {
    load("AdsScreen");
    run("ads ready BannerBottom true");
    run("frames 1");
    run("ads ready video true");
    run("call Ads InterstitialAd ShowAdClick");
    EXPECT_EQ(run("ads state"), "banner hidden, showing video, music 0");
    // Time alone does not end a video under the scripted provider; it stays on show until "ads
    // complete".
    run("frames 120");
    EXPECT_EQ(run("ads state"), "banner hidden, showing video, music 0");
    EXPECT_EQ(run("ads complete skipped"), "ok");
    EXPECT_EQ(run("ads state"), "banner shown bottom, showing -, music 0.75");
    // The state line reads "shown bottom" for the BannerBottom placement and for the default
    // banner alike, so this flag is what tells them apart.
    EXPECT_TRUE(ads(world).banner().isDefault);
}

// The static ShowAd differs from ShowAdClick in two ways seen here: it does not touch the music,
// and it passes no completion callback, so the banner it hides stays hidden after the video.
TEST_F(AdsTest, TheStaticInterstitialHidesTheBannerAndLeavesTheMusicAlone) {
    load("AdsScreen");
    run("ads ready BannerBottom true");
    run("frames 1");
    InterstitialAd::ShowAd(world);
    EXPECT_EQ(run("ads state"), "banner shown bottom, showing -, music 1") << "nothing ready: nothing happens";
    run("ads ready video true");
    InterstitialAd::ShowAd(world);
    EXPECT_EQ(run("ads state"), "banner hidden, showing video, music 1");
    EXPECT_EQ(run("ads complete finished"), "ok");
    EXPECT_EQ(run("ads state"), "banner hidden, showing -, music 1") << "no completion callback was given";
}

TEST_F(AdsTest, TheInstancesFollowTheSceneThatStartedLast) {
    load("AdsScreen");
    RewardedVideoAd* first = RewardedVideoAd::instance.get();
    ASSERT_NE(first, nullptr);
    // The two scenes give different rewards, 50 here and 7 in the second, so the number shows
    // which scene's component the static points to.
    EXPECT_EQ(first->rewardedCoins, 50);
    EXPECT_EQ(run("static RewardedVideoAd.instance"), "\"Ads\"");
    load("AdsScreenTwo");
    ASSERT_NE(RewardedVideoAd::instance.get(), nullptr);
    EXPECT_EQ(RewardedVideoAd::instance->rewardedCoins, 7);
    EXPECT_EQ(BannerAd::instance->position, BannerPosition::TopRight);
    // The placement is still called BannerBottom, yet the banner appears top-right: where it goes
    // is decided by the component's position, not by the placement's name.
    run("ads ready BannerBottom true");
    run("frames 1");
    EXPECT_EQ(run("ads state"), "banner shown top-right, showing -, music 1");
}

TEST_F(AdsTest, AVideoThatOutlivesItsScreenCompletesIntoNothing) {
    load("AdsScreen");
    Coin::coins = 10;
    run("ads ready rewardedVideo true");
    run("call Ads RewardedVideoAd ShowAdClick");
    load("AdsScreenTwo");
    // The service still has the video on show after the scene change, so the command is accepted.
    // savedCoins() then returns its fallback of -1, meaning that no count was ever written.
    EXPECT_EQ(run("ads complete finished"), "ok");
    EXPECT_EQ(savedCoins(), -1) << "the component that asked is gone";
}

TEST_F(AdsTest, ABadBannerPositionIsRefusedAtLoad) {
    std::string err;
    // Calls loadScene directly because load() treats a refused scene as a test failure. The
    // message has to lead an author to the file, the field and the position text.
    EXPECT_FALSE(world.loadScene("AdsBadPosition", &err));
    EXPECT_NE(err.find("AdsBadPosition.json"), std::string::npos) << err;
    EXPECT_NE(err.find("position"), std::string::npos) << err;
    EXPECT_NE(err.find("BottomCenter"), std::string::npos) << err;
}

TEST_F(AdsTest, ConsoleErrors) {
    load("AdsScreen");
    struct Case {
        const char* line;
        const char* out;
    };
    const Case cases[] = {
        {"ads", "error: missing ads command (ready, complete or state)"},
        {"ads show video", "error: unknown ads command 'show' (expected ready, complete or state)"},
        {"ads ready video maybe", "error: expected true or false, not 'maybe'"},
        {"ads ready video", "error: missing true or false"},
        {"ads complete done", "error: expected finished, skipped or failed, not 'done'"},
        {"ads state now", "error: unexpected 'now'"},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.line), c.out) << c.line;
}

// --- the desktop's provider -----------------------------------------------------------------------

class LocalAdsTest : public AdsTest {
protected:
    // Called before load(), so the components start against this provider. The service takes
    // ownership; local is a plain pointer that is valid only as long as the service keeps the
    // provider.
    void useLocal(LocalAdSettings s) {
        AdService& service = ads(world);
        auto p = std::make_unique<LocalAdProvider>(world, service, std::move(s));
        local = p.get();
        service.setProvider(std::move(p));
    }
    Label* label(const char* path) {
        SceneObject* o = world.find(path);
        return o ? o->getComponent<Label>() : nullptr;
    }
    LocalAdProvider* local = nullptr;
};

TEST_F(LocalAdsTest, PlacementsGetReadyAfterTheirDelayAndTheOverlayCountsDown) {
    LocalAdSettings s = LocalAdSettings::defaults();
    // Delays are in seconds, and the negative one keeps "video" from ever getting ready.
    s.readyAfter = {{"BannerBottom", 0.5}, {"rewardedVideo", 1.0}, {"video", -1}};
    s.videoSeconds = 3;
    s.skipAfterSeconds = 1;
    useLocal(s);
    load("AdsScreen");
    EXPECT_FALSE(ads(world).banner().shown);
    run("seconds 0.6");
    EXPECT_TRUE(ads(world).banner().shown);
    ASSERT_NE(world.find("AdBanner/Strip/Text"), nullptr);
    EXPECT_TRUE(world.find("AdBanner")->activeInHierarchy());
    EXPECT_FALSE(label("AdBanner/Strip/Text")->text().empty());

    Coin::coins = 3;
    world.find("Ads")->getComponent<RewardedVideoAd>()->ShowAdClick();
    // About 1.1 s have now passed since the load, just over the 1.0 s delay of rewardedVideo. The
    // video has been on show for about 0.1 s, so the countdown still reads 3 and the skip button,
    // due after 1 s, is hidden.
    run("seconds 0.5");
    EXPECT_EQ(ads(world).onShowPlacement(), "rewardedVideo");
    EXPECT_FALSE(world.find("AdBanner")->activeInHierarchy()) << "the overlay covers the banner";
    EXPECT_EQ(label("Advertisement/Countdown")->text(), "Ends in 3");
    EXPECT_FALSE(world.find("Advertisement/Skip")->activeSelf()) << "no skip in the first second";
    // Runs past the 3 s length. The video does not close itself: the button's caption becomes
    // "Close", and the press is what completes it as finished.
    run("seconds 3.1");
    EXPECT_EQ(label("Advertisement/Skip/Caption")->text(), "Close");
    EXPECT_TRUE(world.find("Advertisement/Skip")->getComponent<Button>()->click());
    EXPECT_EQ(ads(world).onShowId(), 0u);
    // Only the static count was set, to 3, and nothing was put in the store. 3 + 50 = 53 therefore
    // shows that the reward is added to Coin::coins and the sum is saved.
    EXPECT_EQ(savedCoins(), 53);
    EXPECT_FALSE(world.find("Advertisement")->activeSelf());
    EXPECT_TRUE(world.find("AdBanner")->activeInHierarchy());
    // An interstitial that never gets ready: the button brings the default banner back at once.
    world.find("Ads")->getComponent<InterstitialAd>()->ShowAdClick();
    EXPECT_EQ(music(), 0.75f);
}

TEST_F(LocalAdsTest, SkippingBeforeTheEndGrantsNothing) {
    LocalAdSettings s = LocalAdSettings::defaults();
    // With no delays listed, the placements are ready within the two frames run below.
    s.readyAfter = {};
    s.videoSeconds = 5;
    s.skipAfterSeconds = 0;
    useLocal(s);
    load("AdsScreen");
    world.store().setInt(keys::Coins, 4);
    world.store().save();
    world.find("Ads")->getComponent<RewardedVideoAd>()->ShowAdClick();
    run("frames 2");
    // The same button serves for "Skip" and "Close". The caption confirms that the press comes
    // before the end of the 5 s, which is what makes it a skip.
    ASSERT_EQ(label("Advertisement/Skip/Caption")->text(), "Skip");
    world.find("Advertisement/Skip")->getComponent<Button>()->click();
    EXPECT_TRUE(logged("Skipped"));
    EXPECT_EQ(savedCoins(), 4);
}

TEST_F(LocalAdsTest, TheBannerBelongsToItsScreen) {
    LocalAdSettings s = LocalAdSettings::defaults();
    s.readyAfter = {};
    useLocal(s);
    load("AdsScreen");
    run("frames 2");
    ASSERT_TRUE(ads(world).banner().shown);
    // A screen without a banner hides the last one.
    world.requestSceneLoad("AdsScreenTwo");
    world.frame(kFrame);
    EXPECT_FALSE(ads(world).banner().shown);
}

TEST_F(LocalAdsTest, SettingsFileErrorsNameTheFileAndTheSetting) {
    struct Case {
        const char* text;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        {R"({"videoSeconds": 4, "skipAfterSeconds": 1, "readyAfter": {"video": 0.5}, "messages": ["Hi"]})", ""},
        {R"([1, 2])", "not a JSON object"},
        {R"({"videoSeconds": "long"})", "videoSeconds: expected a number"},
        {R"({"videoSeconds": -1})", "videoSeconds: expected 0 or more"},
        {R"({"readyAfter": {"video": true}})", "readyAfter.video: expected a number"},
        {R"({"messages": []})", "messages: expected a list of texts"},
        {R"({"colour": "red"})", "unknown setting 'colour'"},
    };
    fs::path file = dir / "ads.json";
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // load() reads it. Opening it also empties the file of the previous case.
        std::ofstream(file) << c.text;
        try {
            LocalAdSettings s = LocalAdSettings::load(file);
            // Reached only when the settings were accepted, so a case that expects a message fails
            // here. The values 4 and 0.5 belong to the first case, the only one meant to load.
            EXPECT_STREQ(c.message, "") << c.text;
            EXPECT_EQ(s.videoSeconds, 4);
            EXPECT_EQ(s.readyAfter.at("video"), 0.5);
        } catch (const std::runtime_error& e) {
            std::string m = e.what();
            // The opposite check: an exception fails the case whose message is empty. The others
            // must name the file as well as the setting.
            EXPECT_NE(std::string(c.message), "") << c.text << ": " << m;
            EXPECT_NE(m.find(file.string()), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
}

}  // namespace
}  // namespace glom
