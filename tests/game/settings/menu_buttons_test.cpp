// The shipped menu's animated buttons and its social-link button, in process and through the
// headless game's console.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/schema.h"
#include "engine/platform/open_link.h"
#include "engine/render/animator.h"
#include "engine/scene/world.h"
#include "engine/ui/interface.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "game/settings/button_anim_check.h"
#include "game/settings/twitter_button.h"
#include "tests/frame_step.h"

namespace glom {
namespace {

namespace fs = std::filesystem;
// The fixture loads MainMenu from the shipped assets and swaps the link opener for one that
// records each URL in `opened`, so a press is checked without opening anything. Tests press
// buttons by path through the Interface, run frames, then read component state or `opened`. One
// test does without the fixture: it runs the game binary on a console script and compares the end
// of its output. Statics, log echo and link opener outlast a test, so TearDown sets them again.
class MenuButtons : public ::testing::Test {
protected:
    void SetUp() override {
        Statics::instance().resetAll();
        log().setEcho(false);
        previous = setLinkOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        world.addSceneFolder(fs::path(GLOM_ASSETS_DIR) / "scenes");
        std::string err;
        ASSERT_TRUE(world.loadScene("MainMenu", &err)) << err;
        frames(90);  // the fade-in's overlay takes no presses once it is over
    }
    void TearDown() override {
        // The recording opener captures this fixture, so it has to be replaced before the fixture
        // is destroyed.
        setLinkOpener(previous);
        Statics::instance().resetAll();
        log().setEcho(true);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(kFrame);
    }
    // Layout measures y from the bottom and pointer events from the top, so y is flipped: a centre
    // at 200 on a 1080-high screen is pressed at 880. A missing path ends only this helper, not
    // the calling test.
    void tap(const std::string& path) {
        SceneObject* o = world.find(path);
        ASSERT_NE(o, nullptr) << path;
        Interface& ui = interfaceOf(world);
        const Vec2 c = screenRect(*o, ui.screenSize()).center();
        const Vec2 window(c.x, ui.screenSize().y - c.y);
        ui.pointerDown(1, window);
        ui.pointerUp(1, window);
        frames(1);
    }
    // Every object of the scene carrying a Button, wherever it is and whether active or not.
    std::vector<SceneObject*> allButtons() {
        std::vector<SceneObject*> out;
        // A std::function, because the walk has to call itself by name.
        std::function<void(SceneObject*)> walk = [&](SceneObject* o) {
            if (o->getComponent<Button>()) out.push_back(o);
            for (SceneObject* c : o->children()) walk(c);
        };
        for (SceneObject* r : world.roots()) walk(r);
        return out;
    }

    World world;
    LinkOpener previous;
    std::vector<std::string> opened;
};

TEST_F(MenuButtons, EveryButtonIsTaggedAndPulsesAndHiddenOnesStop) {
    const std::vector<SceneObject*> buttons = allButtons();
    // Without a minimum, a scene that yielded no buttons would pass the loop unchecked.
    ASSERT_GE(buttons.size(), 8u);
    for (SceneObject* b : buttons) {
        SCOPED_TRACE(b->path());
        EXPECT_EQ(b->tag(), "Button");
        const Animator* a = b->getComponent<Animator>();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->motion, AnimatorMotion::Pulse);
    }
    ButtonAnimCheck* check = world.find("Menu")->getComponent<ButtonAnimCheck>();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(world.find("Canvas/MainPanel/Play")->getComponent<Animator>()->enabled());

    // Play's animator has to be off two frames after this press (one run by tap(), one below) and
    // on again two frames after Back.
    tap("Canvas/MainPanel/Levels");
    frames(1);
    EXPECT_FALSE(world.find("Canvas/MainPanel/Play")->getComponent<Animator>()->enabled());
    tap("Canvas/LevelPanel/Back");
    frames(1);
    EXPECT_TRUE(world.find("Canvas/MainPanel/Play")->getComponent<Animator>()->enabled());
}

TEST_F(MenuButtons, TheSocialButtonOpensTheBuildsLink) {
    tap("Canvas/MainPanel/Social");
    // The whole list is compared, so a link opened twice fails as well as a wrong one.
    EXPECT_EQ(opened, std::vector<std::string>{TwitterButton::link()});
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(MenuButtonsConsole, AHeadlessClickLogsTheLinkItWouldOpen) {
    // The process id keeps test processes running at the same time out of each other's directory.
    const fs::path dir = fs::path(::testing::TempDir()) / ("glom-social-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The log is read once before the click, so the line after it holds what the click logged.
    std::ofstream(dir / "script.txt") << "frames 2\nlog\nclick Canvas/MainPanel/Social\nlog\n";
    const std::string cmd = std::string("'") + GLOM_BINARY + "' --headless --scene MainMenu --data-dir '" +
                            (dir / "data").string() + "' --script '" + (dir / "script.txt").string() + "' >'" +
                            (dir / "out.txt").string() + "' 2>/dev/null";
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    std::string out = slurp(dir / "out.txt");
    const std::string tail = std::string("clicked\nWould open link ") + TwitterButton::link() + "\n";
    // The sizes are unsigned: with output shorter than the tail, the subtraction below would wrap
    // to a huge position and substr would throw.
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace glom
