#include "engine/platform/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/input.h"
#include "engine/render/gl_renderer.h"
#include "engine/scene/world.h"
#include "engine/store/store.h"
#include "engine/ui/interface.h"

namespace glom {

namespace {

// -1 until something sets a target: the loop then keeps its own default.
std::atomic<int> gTargetFps{-1};

// Sleeps until `deadline` (performance-counter ticks). SDL_Delay sleeps whole milliseconds and
// may oversleep by one, so it aims a millisecond early and the frame starts at most that late.
void sleepUntil(Uint64 deadline) {
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 now = SDL_GetPerformanceCounter();
    if (now >= deadline) return;
    double ms = double(deadline - now) * 1000.0 / double(freq);
    if (ms > 1.0) SDL_Delay(Uint32(ms - 1.0));
}

struct SdlSession {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    ~SdlSession() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }
};

}  // namespace

void setTargetFrameRate(int fps) { gTargetFps = fps; }
int targetFrameRate() { return gTargetFps; }

int runWindowed(World& world, const WindowOptions& opts) {
    // The mouse acts as a finger, so on-screen joysticks and buttons behave as on a phone.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "glom: cannot open a window: %s\nglom: no display available; `make demo` runs the game headless.\n",
                     SDL_GetError());
        return 2;
    }
    SdlSession sdl;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, opts.gles ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, opts.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own frame buffers
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl.window =
        SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width, opts.height, flags);
    if (!sdl.window) {
        std::fprintf(stderr, "glom: cannot open a window: %s\nglom: no display available; `make demo` runs the game headless.\n",
                     SDL_GetError());
        return 2;
    }
    sdl.context = SDL_GL_CreateContext(sdl.window);
    if (!sdl.context) {
        std::fprintf(stderr, "glom: no %s context: %s\n", opts.gles ? "OpenGL ES 3.0" : "OpenGL 3.3", SDL_GetError());
        return 1;
    }
    // Vsync would tie the frame rate to the display; the limiter below keeps the target instead.
    SDL_GL_SetSwapInterval(0);

    GlRenderer renderer;
    std::string error;
    if (!renderer.init(opts.gles, &error)) {
        std::fprintf(stderr, "glom: shaders: %s\n", error.c_str());
        return 1;
    }

    DesktopInput* input = world.service<DesktopInput>();
    if (!input) input = &world.addService<DesktopInput>(world);
    auto refreshSize = [&] {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(sdl.window, &w, &h);
        input->setDrawableSize(Vec2(w, h));
        return std::pair{w, h};
    };
    refreshSize();

    const bool screenshot = !opts.screenshotPath.empty();
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    Uint64 nextFrame = last;
    int frame = 0;
    int status = 0;
    while (!world.quitRequested()) {
        // Frame time: fixed for screenshots, measured otherwise (bounded after a stall).
        Uint64 now = SDL_GetPerformanceCounter();
        float dt = screenshot ? 1.0f / 60.0f : std::min(0.25f, float(double(now - last) / double(freq)));
        last = now;

        auto [w, h] = refreshSize();
        if (opts.perFrame) opts.perFrame();
        world.frame(dt);  // the input step pumps the window's events
        if (input->takeFullscreenToggle()) {
            bool full = SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(sdl.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        std::tie(w, h) = refreshSize();
        renderer.render(world, w, h);
        ++frame;

        if (screenshot && frame >= std::max(1, opts.frames)) {
            std::vector<std::uint8_t> pixels;
            int pw = 0, ph = 0;
            if (!renderer.readPixels(pixels, pw, ph) || !writePng(opts.screenshotPath, pixels, pw, ph)) {
                std::fprintf(stderr, "glom: cannot write the screenshot %s\n", opts.screenshotPath.c_str());
                status = 1;
            }
            SDL_GL_SwapWindow(sdl.window);
            break;
        }
        SDL_GL_SwapWindow(sdl.window);

        if (!screenshot) {
            int fps = targetFrameRate();
            if (fps < 0) fps = opts.targetFps;
            if (fps > 0) {
                Uint64 period = freq / Uint64(fps);
                nextFrame += period;
                Uint64 after = SDL_GetPerformanceCounter();
                // Far behind (a stall, a slow frame): start counting again rather than rush.
                if (after > nextFrame + period) nextFrame = after;
                sleepUntil(nextFrame);
            } else {
                nextFrame = SDL_GetPerformanceCounter();
            }
        }
    }
    world.store().save();
    return status;
}

}  // namespace glom
