#pragma once
// Kept so menu scenes that carry it still load; it has no settings and does nothing.
#include "engine/core/component.h"

namespace glom {

class ResolutionSet : public Component {
public:
    ResolutionSet() { setHooks(kHookNone); }
};

}  // namespace glom
