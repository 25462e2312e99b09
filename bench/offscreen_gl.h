/*
 * The constructor brings up SDL video, a hidden window and then the context; the destructor undoes
 * them in reverse, and a failed step shows only as a null pointer, so callers test context before
 * drawing.
 */
#pragma once
// A GL 3.3 core context on Mesa without a display, for the drawing benchmarks.
#include <SDL2/SDL.h>

#include <cstdlib>

namespace glom::bench {

struct Offscreen {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    Offscreen(int w, int h) {
        // The final 0 keeps a value already in the environment, so a run can override either
        // setting from outside.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("LP_NUM_THREADS", "4", 0);
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        window = SDL_CreateWindow("bench", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window) context = SDL_GL_CreateContext(window);
    }
    ~Offscreen() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // A copy would delete the same context and window twice.
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
};

}  // namespace glom::bench
