#pragma once
// The renderer's GLSL programs. Each source is written once in the common subset of GLSL 3.30
// core and GLSL ES 3.00; only the header differs, so the desktop build and a phone build compile
// the same text.
#include <string>
#include <vector>

namespace glom::shaders {

struct Program {
    const char* name;
    std::string vertex;    // with header
    std::string fragment;  // with header
};

// Every program with the desktop header ("#version 330 core") or the ES one ("#version 300 es"
// with default precisions).
std::vector<Program> all(bool es);
Program get(const char* name, bool es);

}  // namespace glom::shaders
