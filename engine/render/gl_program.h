#pragma once
// Compiling and linking a program of the renderer's GLSL (engine/render/shaders.h) in the current
// GL context; shared by the renderer and the terrain's drawing.
#include <epoxy/gl.h>

#include <string>

#include "engine/render/shaders.h"

namespace glom {

// The linked program, or 0 with `error` naming the program and the failing stage.
GLuint buildProgram(const shaders::Program& p, std::string* error);

}  // namespace glom
