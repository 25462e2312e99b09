/*
 * Registers the type with no fields or operations, so scenes naming it load.
 */
#include "game/settings/resolution_set.h"

#include "engine/core/schema_json.h"

namespace glom {

static const TypeRegistration<ResolutionSet> resolutionSetReg("ResolutionSet", [](auto&) {});

}  // namespace glom
