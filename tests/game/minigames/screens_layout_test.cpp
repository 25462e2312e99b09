// The mini-game screens and the menu's mini-games panel on the screen shapes players hold: every
// widget whole on the screen, and no two buttons on top of each other.
#include <vector>

#include "engine/ui/layout.h"
#include "tests/game/minigames/minigame_fixture.h"

namespace glom::minigametest {
namespace {

using ScreenLayout = MiniGameScene;

void collect(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (SceneObject* c : o.children()) collect(*c, out);
}

TEST_F(ScreenLayout, EveryWidgetIsWholeOnScreenAndButtonsDoNotOverlap) {
    struct Screen {
        const char* scene;
        std::vector<const char*> show;  // panels shown for the check (result panels, sub-panels)
        std::vector<const char*> hide;
        const char* root = "Canvas";  // what is checked
    };
    // Of the menu, only the mini-games panel and the main panel's entry to it are this screen's.
    const Screen screens[] = {
        {"Snake", {"Canvas/LoseScreen"}, {}},
        {"HigherOrLower", {}, {}},
        {"HigherOrLower", {"Canvas/Result"}, {}},
        {"PickOneOfThree", {}, {}},
        {"PickOneOfThree", {"Canvas/Result"}, {}},
        {"EarnCoins", {}, {}},
        {"MainMenu", {}, {}, "Canvas/MainPanel/MiniGames"},
        {"MainMenu", {"Canvas/MiniGamesPanel"}, {"Canvas/MainPanel"}, "Canvas/MiniGamesPanel"},
    };
    const Vec2 shapes[] = {{1280, 720}, {720, 1280}, {1080, 2400}, {2400, 1080}, {1024, 768}};
    for (const Screen& sc : screens) {
        load(sc.scene);
        for (const char* p : sc.show) obj(p).setActive(true);
        for (const char* p : sc.hide) obj(p).setActive(false);
        std::vector<SceneObject*> widgets;
        collect(obj(sc.root), widgets);
        for (Vec2 screen : shapes) {
            SCOPED_TRACE(::testing::Message() << sc.scene << " " << sc.root << (sc.show.empty() ? "" : " with a panel") << " at "
                                              << screen.x << "x" << screen.y);
            std::vector<std::pair<SceneObject*, UiRect>> buttons, labels;
            for (SceneObject* w : widgets) {
                if (!w->activeInHierarchy()) continue;
                const UiRect r = screenRect(*w, screen);
                const bool whole =
                    r.min.x >= -0.5f && r.min.y >= -0.5f && r.max.x <= screen.x + 0.5f && r.max.y <= screen.y + 0.5f;
                EXPECT_TRUE(whole) << w->path() << " is cut off: " << r.min.x << "," << r.min.y << " - " << r.max.x << ","
                                   << r.max.y;
                // Full-screen catchers (a result panel closing on any tap) are meant to cover all.
                const bool fullScreen = r.size().x >= screen.x - 1 && r.size().y >= screen.y - 1;
                if (w->getComponent<Button>() && !fullScreen) buttons.emplace_back(w, r);
                // Texts of their own (a button's texts belong to it); not under a shown panel.
                const bool ownText = !(w->parent() && w->parent()->getComponent<Button>());
                if (w->getComponent<Label>() && ownText && sc.show.empty()) labels.emplace_back(w, r);
            }
            for (std::size_t i = 0; i < labels.size(); ++i)
                for (std::size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE(labels[i].second.overlaps(labels[j].second))
                        << labels[i].first->path() << " runs into " << labels[j].first->path();
            for (std::size_t i = 0; i < buttons.size(); ++i)
                for (std::size_t j = i + 1; j < buttons.size(); ++j)
                    EXPECT_FALSE(buttons[i].second.overlaps(buttons[j].second))
                        << buttons[i].first->path() << " overlaps " << buttons[j].first->path();
        }
    }
}

}  // namespace
}  // namespace glom::minigametest
