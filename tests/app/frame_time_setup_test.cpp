// The shipped scenes set themselves up the same way whatever the first frame's length: a first
// frame of 0.05 s runs two physics steps, and every component must have had its start by then.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct GlomRun {
    std::vector<std::string> lines;  // one per command
    std::string log;                 // standard error
};

GlomRun runGlom(const std::string& scene, const std::string& dt, const std::vector<std::string>& commands) {
    fs::path dir = fs::path(::testing::TempDir()) / ("glom-frame-time-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::path script = dir / "script.txt", out = dir / "out.txt", err = dir / "err.txt";
    {
        std::ofstream s(script);
        for (const std::string& c : commands) s << c << "\n";
    }
    std::string cmd = std::string("env LC_ALL=C '") + GLOM_BINARY + "' --headless --scene " + scene + " --dt " + dt +
                      " --data-dir '" + (dir / "data").string() + "' --script '" + script.string() + "' >'" +
                      out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(cmd.c_str());
    GlomRun r;
    r.log = slurp(err);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << scene << " at dt " << dt << "; log:\n" << r.log;
    std::istringstream in(slurp(out));
    for (std::string l; std::getline(in, l);) r.lines.push_back(l);
    fs::remove_all(dir);
    return r;
}

TEST(FrameTimeSetup, ShippedScenesStartAlikeAtEveryFirstFrameTime) {
    struct Scene {
        const char* name;
        std::vector<std::string> probes;  // values the scene's components compute in their start
    };
    const Scene scenes[] = {
        {"MainLevel",
         {"get Ball JumpScript jump", "get Ball StickyBall speedLevel", "get Ball StickyBall sizeLevel",
          "get Ball TotalSizeController totalSizeGained"}},
        {"Level02", {"get Ball JumpScript jump", "get Ball StickyBall speedLevel"}},
        {"MainMenu", {"get Canvas/LevelPanel/Level2 Button interactable", "static GameMode.isSurvivalMode"}},
    };
    for (const Scene& s : scenes) {
        std::vector<std::string> commands = {"frames 1"};
        commands.insert(commands.end(), s.probes.begin(), s.probes.end());
        std::vector<std::string> reference;
        for (const char* dt : {"0.016666668", "0.02", "0.05", "0.1", "1"}) {
            GlomRun r = runGlom(s.name, dt, commands);
            ASSERT_EQ(r.lines.size(), commands.size()) << s.name << " at dt " << dt << "; log:\n" << r.log;
            EXPECT_EQ(r.lines[0], "ok");
            EXPECT_EQ(r.log.find("error: "), std::string::npos) << s.name << " at dt " << dt << ":\n" << r.log;
            std::vector<std::string> values(r.lines.begin() + 1, r.lines.end());
            if (reference.empty()) reference = values;
            else EXPECT_EQ(values, reference) << s.name << " at dt " << dt;
        }
    }
}

}  // namespace
