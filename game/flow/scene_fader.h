#pragma once
// Every scene change goes through the fader: a new scene starts with a black overlay and a
// loading label taken from opaque to clear along `curve`, and a scene is left by taking them back
// to opaque before the next scene replaces this one. Fades advance by the frame's game time, so
// they stall while the game is paused.
#include <string>

#include "engine/core/component.h"
#include "engine/core/curve.h"
#include "engine/core/ref.h"
#include "engine/sched/routine.h"

namespace glom {

class Image;
class Label;

class SceneFader : public Component {
public:
    SceneFader() { setHooks(kHookNone); }

    Ref<Image> img;      // the overlay; black at the curve's alpha
    Ref<Label> Loading;  // white at the same alpha
    // Fade time 0..1 -> alpha. Until a scene sets its own, an ease from clear to opaque: a fader
    // left without a curve would otherwise never show and the scene would cut after a second.
    Curve curve{{{0, 0, 0, 0}, {1, 1, 0, 0}}};

    void onStart() override;

    // Starts the fade-out on this fader's object and loads `scene` when it is opaque. What the
    // menu and panel components call.
    void fadeOut(std::string scene);
    // The same, for interface buttons.
    void FadeTo(std::string scene) { fadeOut(std::move(scene)); }

    Routine FadeIn();
    Routine FadeOut(std::string scene);

private:
    void setAlpha(float a);
};

}  // namespace glom
