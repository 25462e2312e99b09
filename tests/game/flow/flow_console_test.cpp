// Whole runs of the real game through its console: from the menu through every level and back,
// with the progress kept in the data folder between two runs of the program, and pause holding
// the survival drain.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// One console command and the line it must print; an empty expectation takes any line (values
// that depend on the level's tuning).
using Step = std::pair<std::string, std::string>;

class FlowConsole : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("glom-flow-console-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the steps as one script with the data folder of this test; returns the printed lines.
    std::vector<std::string> run(const std::vector<Step>& steps) {
        fs::path script = dir / "script.txt", out = dir / "out.txt", err = dir / "err.txt";
        {
            std::ofstream s(script);
            for (const auto& [cmd, want] : steps) s << cmd << "\n";
        }
        std::string cmd = std::string("env LC_ALL=C LANG=C '") + GLOM_BINARY + "' --headless --scene MainMenu --data-dir '" +
                          (dir / "data").string() + "' --script '" + script.string() + "' >'" + out.string() + "' 2>'" +
                          err.string() + "'";
        int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "glom failed; its log:\n" << slurp(err);
        std::vector<std::string> got;
        std::istringstream in(slurp(out));
        for (std::string l; std::getline(in, l);) got.push_back(l);
        return got;
    }
    // Runs the steps and checks every line that has an expectation; returns the lines (padded
    // to one per step, so callers can compare values between steps).
    std::vector<std::string> expectSteps(const std::vector<Step>& steps) {
        std::vector<std::string> got = run(steps);
        EXPECT_EQ(got.size(), steps.size());
        got.resize(steps.size(), "<missing>");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].second.empty()) continue;
            EXPECT_EQ(got[i], steps[i].second) << "line " << i + 1 << ": " << steps[i].first;
        }
        return got;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir;
};

TEST_F(FlowConsole, MenuThroughEveryLevelAndBackKeepsProgressAcrossRuns) {
    expectSteps({
        {"scene", "MainMenu"},
        {"seconds 1.2", "ok"},
        {"click Canvas/MainPanel/Levels", "clicked"},
        {"get Canvas/LevelPanel/Level1 Button interactable", "true"},
        {"get Canvas/LevelPanel/Level2 Button interactable", "false"},
        {"get Canvas/LevelPanel/Level3 Button interactable", "false"},
        {"click Canvas/LevelPanel/Level2", "not interactable"},
        {"click Canvas/LevelPanel/Back", "clicked"},
        {"click Canvas/MainPanel/Play", "clicked"},
        {"seconds 0.8", "ok"},
        {"scene", "MainMenu"},
        {"seconds 0.4", "ok"},
        {"scene", "MainLevel"},
        // Win the first level by giving the ball its win mass; the panel shows the next frame.
        {"active Canvas/LevelComplete", "false"},
        {"set Ball StickyBall size 50", "ok"},
        {"frames 2", "ok"},
        {"active Canvas/LevelComplete", "true"},
        {"click Canvas/LevelComplete/Box/Continue", "clicked"},
        {"store get levelReached", "2"},
        {"seconds 1.2", "ok"},
        {"scene", "Level02"},
        {"set Ball StickyBall size 50", "ok"},
        {"frames 2", "ok"},
        {"click Canvas/LevelComplete/Box/Continue", "clicked"},
        {"store get levelReached", "3"},
        {"seconds 1.2", "ok"},
        {"scene", "Level03"},
        {"set Ball StickyBall size 50", "ok"},
        {"frames 2", "ok"},
        {"click Canvas/LevelComplete/Box/Continue", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "MainMenu"},
        {"store get levelReached", "4"},
    });
    // A new run of the program with the same data folder: every level open in the list.
    expectSteps({
        {"scene", "MainMenu"},
        {"store get levelReached", "4"},
        {"seconds 1.2", "ok"},
        {"click Canvas/MainPanel/Levels", "clicked"},
        {"get Canvas/LevelPanel/Level2 Button interactable", "true"},
        {"get Canvas/LevelPanel/Level3 Button interactable", "true"},
        {"click Canvas/LevelPanel/Level3", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "Level03"},
    });
}

TEST_F(FlowConsole, PauseHoldsTheSurvivalDrainAndRetryRestartsTheLevel) {
    std::vector<Step> steps = {
        {"seconds 1.2", "ok"},
        {"click Canvas/MainPanel/GameModeBox/Survival", "clicked"},
        {"static GameMode.isSurvivalMode", "true"},
        {"click Canvas/MainPanel/Play", "clicked"},
        {"seconds 1.2", "ok"},
        {"scene", "MainLevel"},
        {"get Ball StickyBall size", ""},
        {"seconds 4.5", "ok"},  // the drain's first tick comes 3 s after the start
        {"click Canvas/GameUI/PauseButton", "clicked"},
        {"timescale", "0"},
        {"get Ball StickyBall size", ""},
        {"seconds 5", "ok"},
        {"get Ball StickyBall size", ""},
        {"click Canvas/PausePanel/Box/Retry", "clicked"},
        {"timescale", "1"},
        {"seconds 1.2", "ok"},
        {"get Ball StickyBall size", ""},
        {"active Canvas/PausePanel", "false"},
    };
    std::vector<std::string> got = expectSteps(steps);
    const std::string &start = got[6], &beforePause = got[10], &afterPause = got[12], &restarted = got[16];
    EXPECT_NE(start, beforePause) << "survival mode should drain the ball before the pause";
    EXPECT_EQ(beforePause, afterPause) << "the drain went on while paused";
    EXPECT_EQ(restarted, start) << "Retry should restart the level at its starting mass (first drain at 3 s)";
}

}  // namespace
