/*
 * Formats one start as text for a record.
 */
#include "engine/scene/started_record.h"

#include "engine/core/object.h"
#include "engine/core/text.h"

namespace glom {

std::string startedEntry(const SceneObject& by, std::string_view what) {
    // Each half is converted separately, keeping the colon outside.
    return consoleWord(by.path()) + ":" + consoleWord(what);
}

}  // namespace glom
