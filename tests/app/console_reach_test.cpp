// The console reaches what a player presses, hears and sees in the real game, headless: desktop
// keys through the window's own input handling, the sounds and particle bursts started, rays, the
// stored value types, and paths printed so that they can be pasted back.
#include <string>
#include <utility>
#include <vector>

#include "run_glom.h"

namespace glom::test {
namespace {

TEST(ConsoleReach, KeysGoBackInTheMenusAndPauseALevel) {
    expectLines(
        "--scene MainMenu",
        {
            {"seconds 1.2", "ok"},
            {"click Canvas/MainPanel/Levels", "clicked"},
            {"key Escape", "ok"},
            {"active Canvas/LevelPanel", "true"},  // a key acts in the next frame's input step
            {"frames 1", "ok"},
            {"active Canvas/LevelPanel", "false"},
            {"active Canvas/MainPanel", "true"},
            {"click Canvas/MainPanel/Play", "clicked"},
            {"seconds 1.5", "ok"},
            {"scene", "MainLevel"},
            {"key escape", "ok"},
            {"frames 1", "ok"},
            {"timescale", "0"},
            {"active Canvas/PausePanel", "true"},
            {"key Back", "ok"},
            {"frames 1", "ok"},
            {"timescale", "1"},
            // Held keys feed the joysticks as the window's keys do; a press and release in one frame
            // leaves nothing held.
            {"key W down", "ok"},
            {"key D down", "ok"},
            {"frames 1", "ok"},
            {"get Canvas/GameUI/MoveJoystick Joystick vertical", "1"},
            {"get Canvas/GameUI/MoveJoystick Joystick horizontal", "1"},
            {"key W up", "ok"},
            {"key D up", "ok"},
            {"key S", "ok"},
            {"frames 1", "ok"},
            {"get Canvas/GameUI/MoveJoystick Joystick vertical", "0"},
            {"key Nope",
             "error: unknown key 'Nope' (keys: Escape, Back, Space, W, A, S, D, Up, Down, Left, Right, Q, E, F11, Enter)"},
            {"key Escape sideways", "error: expected down or up after the key, got 'sideways'"},
            {"key", "error: missing key name"},
        });
}

TEST(ConsoleReach, SoundsAndParticlesStartedSinceTheLastLook) {
    expectLines("--scene MainLevel",
                {
                    {"sounds", "-"},
                    {"particles", "-"},
                    {"frames 1", "ok"},
                    {"sounds", "Music:\"Morning Park\""},  // the music player starts the level's playlist
                    {"sounds", "-"},
                    {"call Ball AudioSource Play", "ok"},  // the ball's source has no clip of its own: silence
                    {"call Ball AudioSource PlayOneShot \"music1\"", "ok"},
                    {"sounds", "Ball:music1"},
                    {"set Ball StickyBall size 50", "ok"},
                    {"frames 2", "ok"},
                    {"particles", "Ball/UpgradeParticle, Ball/CompleteParticle"},
                    {"particles", "-"},
                    {"sounds x", "error: unexpected 'x'"},
                });
}

TEST(ConsoleReach, RaycastStoreTypeAndPastablePaths) {
    expectLines("--scene MainLevel",
                {
                    {"raycast [0, 50, 0] [0, -1, 0]", "Ball [0,1,0]"},
                    {"raycast [0, 50, 0] [0, -1, 0] 10", "-"},
                    {"raycast [0, 50, 0] [0, 1, 0]", "-"},
                    {"raycast [0 50 0] [0,-1,0]", "error: expected FROM as [x, y, z], got '[0 50 0]'"},
                    {"raycast [0,50,0]", "error: missing DIR [x, y, z]"},
                    {"raycast [0,50,0] [0,0,0]", "error: DIR must not be [0, 0, 0]"},
                    {"raycast [0,50,0] [0,-1,0] -1", "error: expected a LENGTH above 0 and at most 1e9, got '-1'"},
                    {"raycast [0,50,0] [0,-1,0] 1e400", "error: expected a LENGTH above 0 and at most 1e9, got '1e400'"},
                    {"raycast [1e300,0,0] [0,-1,0]", "error: FROM: coordinates must be finite and within 1e9, got '[1e300,0,0]'"},
                    {"store set f float 1.5", "ok"},
                    {"store type f", "float"},
                    {"store set i int 3", "ok"},
                    {"store type i", "int"},
                    {"store set s string 3", "ok"},
                    {"store type s", "string"},
                    {"store get s", "3"},
                    {"store type nothing", "absent"},
                    {"store type", "error: missing key"},
                    {"set \"Level/Plateau 1\" Transform position [0, -100, 0]", "ok"},
                    {"get \"Level/Plateau 1\" Transform position", "[0,-100,0]"},
                    {"tree \"Level/Category4/Car 1\"", "\"Car 1\"(Cabin)"},
                });
    // Every path that find prints is accepted back by a command as it stands.
    GlomRun r = runGlom("--scene MainLevel", {"find Untagged"});
    ASSERT_EQ(r.lines.size(), 1u);
    std::vector<std::string> commands;
    // The words as printed: a quoted word runs to its closing quote, escapes skipped.
    const std::string& line = r.lines[0];
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (line[i] == '"') {
            for (end = i + 1; end < line.size() && line[end] != '"'; end += line[end] == '\\' ? 2 : 1) {}
            ++end;
        } else {
            end = line.find(' ', i);
            if (end == std::string::npos) end = line.size();
        }
        commands.push_back("active " + line.substr(i, end - i));
        i = end;
    }
    ASSERT_GT(commands.size(), 100u);
    ASSERT_NE(r.lines[0].find("\"Level/Plateau 1\""), std::string::npos) << "a path with a blank is quoted";
    GlomRun back = runGlom("--scene MainLevel", commands);
    ASSERT_EQ(back.lines.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(back.lines[i], "true") << commands[i];
}

}  // namespace
}  // namespace glom::test
