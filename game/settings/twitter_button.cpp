/*
 * Opens the page named by the build macro GLOM_SOCIAL_LINK when the registered ButtonClicked
 * operation runs; without the macro the build stops at the #error.
 */
#include "game/settings/twitter_button.h"

#include "engine/core/schema_json.h"
#include "engine/platform/open_link.h"

#ifndef GLOM_SOCIAL_LINK
#error "GLOM_SOCIAL_LINK must be set by the build (a CMake cache variable)"
#endif

namespace glom {

const char* TwitterButton::link() { return GLOM_SOCIAL_LINK; }

void TwitterButton::ButtonClicked() { openLink(link()); }

static const TypeRegistration<TwitterButton> twitterButtonReg("TwitterButton", [](auto& t) {
    t.op("ButtonClicked", &TwitterButton::ButtonClicked);
});

}  // namespace glom
