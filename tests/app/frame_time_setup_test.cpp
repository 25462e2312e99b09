// The shipped scenes set themselves up the same way whatever the first frame's length: a first
// frame of 0.05 s runs two physics steps, and every component must have had its start by then.
#include <string>
#include <vector>

#include "run_glom.h"

namespace glom::test {
namespace {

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
            GlomRun r = runGlom(std::string("--scene ") + s.name + " --dt " + dt, commands);
            EXPECT_EQ(r.exitCode, 0) << r.log;
            ASSERT_EQ(r.lines.size(), commands.size()) << s.name << " at dt " << dt << "; log:\n" << r.log;
            EXPECT_EQ(r.lines[0], "ok");
            EXPECT_EQ(r.log.find("error: "), std::string::npos) << s.name << " at dt " << dt << ":\n" << r.log;
            std::vector<std::string> values(r.lines.begin() + 1, r.lines.end());
            if (reference.empty())
                reference = values;
            else
                EXPECT_EQ(values, reference) << s.name << " at dt " << dt;
        }
    }
}

}  // namespace
}  // namespace glom::test
