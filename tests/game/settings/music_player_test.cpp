// The playlist music player: order, wrap-around, random choice, the name panel and its silence,
// an empty playlist, and the waits that stand still while the game is paused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/asset.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/schema.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "game/settings/music_player.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

// A clip of `seconds` at a low rate: the player only needs its name and length.
std::shared_ptr<AudioClip> clip(const std::string& name, double seconds) {
    auto c = std::make_shared<AudioClip>(std::vector<std::int16_t>(static_cast<std::size_t>(seconds * 100), 1000), 1, 100);
    assets().add<AudioClip>(name, c);
    return c;
}

class MusicPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().clear();
        random().setSeed(5);
        world.addSceneFolder(std::filesystem::path(GLOM_TEST_DATA) / "settings");
        world.service<AudioService>()->useSilentBackend();
        fresh();
    }
    // The scene loaded anew, before its first frame: the playlist can still be filled.
    void fresh() {
        std::string err;
        ASSERT_TRUE(world.loadScene("MusicRoom", &err)) << err;
        player = world.find("Music")->getComponent<MusicPlayer>();
        source = world.find("Music")->getComponent<AudioSource>();
        begun = false;
    }
    void TearDown() override { Statics::instance().resetAll(); }

    void playlist(std::vector<std::pair<std::shared_ptr<AudioClip>, bool>> entries) {
        for (auto& [c, on] : entries) player->Playlist.push_back(MusicTracks{on, c});
    }
    // Runs `seconds` of frames and returns the name of every track started in that time, in
    // order: a track starts where the player's routine begins anew (isPlaying seen false between
    // two frames, then true), and the first one in the first frame.
    std::vector<std::string> listen(double seconds) {
        std::vector<std::string> started;
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i) {
            const bool wasIdle = !player->isPlaying || !begun;
            world.frame(kFrame);
            begun = true;
            if (wasIdle && player->isPlaying && source->clip()) started.push_back(source->clip()->name());
        }
        return started;
    }
    bool panelShown() { return world.find("Canvas/Panel")->activeSelf(); }
    std::string nameText() { return world.find("Canvas/Panel/Name")->getComponent<Label>()->text(); }

    World world;
    MusicPlayer* player = nullptr;
    AudioSource* source = nullptr;
    bool begun = false;
};

using Names = std::vector<std::string>;

int logged(const std::string& part) {
    int n = 0;
    for (const auto& l : log().lines()) n += l.text.find(part) != std::string::npos;
    return n;
}

TEST_F(MusicPlayerTest, ListOrderPlaysEveryEnabledTrackInTurnAndWraps) {
    struct Case {
        const char* what;
        std::vector<bool> enabled;
        Names expected;  // over 20 s of 2 s, 3 s and 4 s (and 1 s) tracks
    };
    const Case cases[] = {
        {"three in order", {true, true, true}, {"A", "B", "C", "A", "B", "C", "A"}},
        {"the second disabled", {true, false, true, true}, {"A", "C", "D1", "A", "C", "D1", "A", "C"}},
        {"one enabled repeats", {false, true, false}, {"B", "B", "B", "B", "B", "B", "B"}},
    };
    const std::vector<std::shared_ptr<AudioClip>> clips = {clip("A", 2), clip("B", 3), clip("C", 4), clip("D1", 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        std::vector<std::pair<std::shared_ptr<AudioClip>, bool>> entries;
        for (std::size_t i = 0; i < c.enabled.size(); ++i) entries.push_back({clips[i], c.enabled[i]});
        playlist(entries);
        Names got = listen(20);
        got.resize(std::min(got.size(), c.expected.size()));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(MusicPlayerTest, TheNextTrackStartsInTheFirstFrameAfterTheClipsLength) {
    playlist({{clip("A", 2), true}, {clip("B", 2), true}});
    EXPECT_EQ(listen(1.0 / 60), Names{"A"});
    EXPECT_TRUE(player->isPlaying) << "set by the routine's first step, inside the start";
    EXPECT_EQ(player->playlistIndex, 0);
    EXPECT_EQ(player->enabledTracks.size(), 2u);
    EXPECT_TRUE(source->isPlaying());
    // Started at game time 1/60 s; its 2 s wait ends in the frame that reaches 2 + 1/60 s.
    EXPECT_EQ(listen(2.0 - 1.0 / 60), Names{});
    EXPECT_TRUE(player->isPlaying);
    EXPECT_EQ(listen(1.0 / 60), Names{});
    EXPECT_FALSE(player->isPlaying) << "the wait is over; the next frame's check starts B";
    EXPECT_EQ(listen(1.0 / 60), Names{"B"});
    EXPECT_EQ(player->playlistIndex, 1);
    EXPECT_FALSE(panelShown()) << "hidden at the start and never shown without the message";
}

TEST_F(MusicPlayerTest, RandomOrderRepeatsTracksInARowAndPlaysEachOfThem) {
    player->playRandomClips = true;
    playlist({{clip("A", 1), true}, {clip("B", 1), true}});
    Names got = listen(60);
    ASSERT_GE(got.size(), 50u);
    int repeats = 0, a = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (i > 0 && got[i] == got[i - 1]) ++repeats;
        a += got[i] == "A";
    }
    EXPECT_GT(repeats, 5);
    EXPECT_GT(a, 10);
    EXPECT_LT(a, static_cast<int>(got.size()) - 10);
}

TEST_F(MusicPlayerTest, TheNamePanelShowsForFiveSecondsAndTheTrackIsFollowedByFiveOfSilence) {
    player->messageOnPlaying = true;
    playlist({{clip("Morning Park", 8), true}, {clip("B", 3), true}});
    EXPECT_EQ(listen(1.0 / 60), Names{"Morning Park"});
    const double start = world.time().time;
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(nameText(), "Morning Park");
    // Game time from the track's start to the first frame without the panel, to the end of the
    // clip, and to the next track's start.
    double hidden = -1, silent = -1, next = -1;
    for (int i = 0; i < 20 * 60 && next < 0; ++i) {
        Names started = listen(1.0 / 60);
        const double t = world.time().time - start;
        if (hidden < 0 && !panelShown()) hidden = t;
        if (silent < 0 && !source->isPlaying()) silent = t;
        if (!started.empty()) {
            EXPECT_EQ(started, Names{"B"});
            next = t;
        }
    }
    const double frame = 1.0 / 60 + 1e-6;
    EXPECT_GE(hidden, 5.0);
    EXPECT_LE(hidden, 5.0 + frame);
    EXPECT_GE(silent, 8.0);
    EXPECT_LE(silent, 8.0 + frame);
    // 5 s of panel, then the clip's whole length, then the next frame's check.
    EXPECT_GE(next, 13.0 + 1.0 / 60 - 1e-6);
    EXPECT_LE(next, 13.0 + 2 * frame);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(nameText(), "B");
}

TEST_F(MusicPlayerTest, WithNoEnabledTrackNothingPlaysAndNothingMoreIsTried) {
    struct Case {
        const char* what;
        bool random;
        bool entries;
    };
    for (const Case c :
         {Case{"empty list", false, false}, Case{"all disabled", false, true}, Case{"random, all disabled", true, true}}) {
        SCOPED_TRACE(c.what);
        fresh();
        player->playRandomClips = c.random;
        if (c.entries) playlist({{clip("A", 1), false}, {clip("B", 1), false}});
        EXPECT_EQ(listen(5), Names{});
        EXPECT_TRUE(player->isPlaying);
        EXPECT_EQ(player->playlistIndex, 0) << "one index was chosen, once";
        EXPECT_EQ(source->clip(), nullptr);
        EXPECT_EQ(world.scheduler().routineCount(), 0u) << "no routine waits or keeps being started";
        EXPECT_EQ(log().takeNew().size(), 0u) << "nothing is reported";
    }
}

TEST_F(MusicPlayerTest, EntriesEnabledAfterTheStartWaitForTheNextSceneStart) {
    playlist({{clip("A", 1), true}, {clip("B", 1), true}});
    listen(0.5);
    player->Playlist[1].enabled = false;
    EXPECT_EQ(listen(4), (Names{"B", "A", "B", "A"}));
}

TEST_F(MusicPlayerTest, TheWaitsStandStillWhileTheGameIsPausedButTheClipPlaysOn) {
    player->messageOnPlaying = true;
    playlist({{clip("A", 2), true}, {clip("B", 2), true}});
    listen(1);
    world.time().timeScale = 0;
    listen(10);
    EXPECT_TRUE(panelShown()) << "the name panel's wait stands still too";
    EXPECT_FALSE(source->isPlaying()) << "the clip ended on the real clock";
    EXPECT_TRUE(player->isPlaying);
    world.time().timeScale = 1;
    // 1 s was spent before the pause: 4 s of the panel and 2 s of the clip's wait remain.
    listen(4.0);
    EXPECT_TRUE(panelShown());
    listen(1.0 / 60);
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(listen(2.0), Names{});
    EXPECT_EQ(listen(2.0 / 60), Names{"B"});
}

TEST_F(MusicPlayerTest, UpdateIndexCountsTheEnabledTracks) {
    playlist({{clip("A", 1), true}, {clip("B", 1), false}, {clip("C", 1), true}});
    player->GetActiveTracks();
    ASSERT_EQ(player->enabledTracks.size(), 2u);
    EXPECT_EQ(player->enabledTracks[1].track->name(), "C");
    const int expected[] = {0, 1, 0, 1};
    for (int e : expected) {
        player->UpdateIndex();
        EXPECT_EQ(player->playlistIndex, e);
    }
    // An index left beyond the list (a shorter playlist set at run time) wraps to the start.
    player->playlistIndex = 7;
    player->UpdateIndex();
    EXPECT_EQ(player->playlistIndex, 0);
}

TEST_F(MusicPlayerTest, WithoutAnAudioSourceTheStartEndsWithAnErrorNamingIt) {
    std::string err;
    ASSERT_TRUE(world.loadScene("MusicNoSource", &err)) << err;
    log().clear();
    world.frame(kFrame);
    EXPECT_EQ(logged("missing reference 'audioSource'"), 1);
    auto* p = world.find("Music")->getComponent<MusicPlayer>();
    EXPECT_TRUE(p->isPlaying) << "the failed routine leaves the player waiting, as with nothing to play";
    EXPECT_FALSE(world.find("Canvas/Panel")->activeSelf());
    world.frame(kFrame);
    EXPECT_EQ(logged("missing reference"), 1) << "tried once, not every frame";
}

}  // namespace
}  // namespace glom
