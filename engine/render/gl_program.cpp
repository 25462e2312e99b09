#include "engine/render/gl_program.h"

namespace glom {

namespace {

GLuint compileStage(GLenum type, const std::string& src, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
        if (error) *error = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint buildProgram(const shaders::Program& p, std::string* error) {
    std::string err;
    GLuint vs = compileStage(GL_VERTEX_SHADER, p.vertex, &err);
    if (!vs) {
        if (error) *error = std::string(p.name) + " vertex shader: " + err;
        return 0;
    }
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, p.fragment, &err);
    if (!fs) {
        glDeleteShader(vs);
        if (error) *error = std::string(p.name) + " fragment shader: " + err;
        return 0;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    // A shader still attached lives as long as its program, with all of the driver's compiled
    // form of it (hundreds of kilobytes each on Mesa); the linked program needs neither.
    glDetachShader(prog, vs);
    glDetachShader(prog, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(prog, sizeof buf, nullptr, buf);
        if (error) *error = std::string(p.name) + " link: " + buf;
        glDeleteProgram(prog);
        return 0;
    }
    return prog;
}

}  // namespace glom
