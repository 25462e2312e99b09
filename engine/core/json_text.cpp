/*
 * Compiles the shared JSON templates by expanding the declarations without extern.
 */
#include "engine/core/json_text.h"

GLOM_JSON_TEXT()
