#pragma once
// The menu's link to the maker's social-media page. The page is a setting of the build
// (GLOM_SOCIAL_LINK), not scene data, so a scene cannot point the button somewhere else.
#include "engine/core/component.h"

namespace glom {

class TwitterButton : public Component {
public:
    TwitterButton() { setHooks(kHookNone); }

    // The page this build opens.
    static const char* link();

    // Bound to the button's click: asks the platform to open link() in the browser.
    void ButtonClicked();
};

}  // namespace glom
