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

// runWindowed's exit codes.
constexpr int kExitFailed = 1;
constexpr int kExitNoWindow = 2;
// The context asked for: OpenGL 3.3 core, or OpenGL ES 3.0 as phones give.
constexpr int kGlMajor = 3, kGlMinor = 3, kGlesMinor = 0;
// Screenshot runs step a fixed frame so that a run is reproducible.
constexpr float kScreenshotFrameTime = 1.0f / 60.0f;
// A measured frame time is cut to this after a stall, so the world does not leap.
constexpr float kMaxFrameTime = 0.25f;

int noWindow() {
    std::fprintf(stderr, "glom: cannot open a window: %s\nglom: no display available; `make demo` runs the game headless.\n",
                 SDL_GetError());
    return kExitNoWindow;
}

// Opens the window with its GL context into `sdl`; returns 0 or the exit code to give up with.
int openWindow(SdlSession& sdl, const WindowOptions& opts) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, opts.gles ? kGlesMinor : kGlMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, opts.gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the scene's depth is the renderer's own; the interface needs none
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    sdl.window =
        SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width, opts.height, flags);
    if (!sdl.window) return noWindow();
    sdl.context = SDL_GL_CreateContext(sdl.window);
    if (!sdl.context) {
        std::fprintf(stderr, "glom: no %s context: %s\n", opts.gles ? "OpenGL ES 3.0" : "OpenGL 3.3", SDL_GetError());
        return kExitFailed;
    }
    // Vsync would tie the frame rate to the display; the FrameLimiter keeps the target instead.
    SDL_GL_SetSwapInterval(0);
    return 0;
}

// The frame time: fixed for screenshots, measured otherwise (bounded after a stall).
class FrameClock {
public:
    explicit FrameClock(bool fixed) : fixed_(fixed) {}
    Uint64 start() const { return last_; }

    float tick() {
        Uint64 now = SDL_GetPerformanceCounter();
        float dt = fixed_ ? kScreenshotFrameTime : std::min(kMaxFrameTime, float(double(now - last_) / double(freq_)));
        last_ = now;
        return dt;
    }

private:
    const bool fixed_;
    const Uint64 freq_ = SDL_GetPerformanceFrequency();
    Uint64 last_ = SDL_GetPerformanceCounter();
};

// Holds the loop to the frame-rate target by sleeping between frames.
class FrameLimiter {
public:
    explicit FrameLimiter(Uint64 start) : next_(start) {}

    // Waits out the rest of this frame's share of a second at `fps` frames per second (none at 0).
    void wait(int fps) {
        if (fps <= 0) {
            next_ = SDL_GetPerformanceCounter();
            return;
        }
        Uint64 period = freq_ / Uint64(fps);
        next_ += period;
        Uint64 after = SDL_GetPerformanceCounter();
        // Far behind (a stall, a slow frame): start counting again rather than rush.
        if (after > next_ + period) next_ = after;
        sleepUntil(next_);
    }

private:
    const Uint64 freq_ = SDL_GetPerformanceFrequency();
    Uint64 next_;
};

// The target set at run time, or the window's own until one is set.
int frameRateTarget(const WindowOptions& opts) {
    int fps = targetFrameRate();
    return fps < 0 ? opts.targetFps : fps;
}

bool writeScreenshot(GlRenderer& renderer, const std::string& path) {
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    if (renderer.readPixels(pixels, w, h) && writePng(path, pixels, w, h)) return true;
    std::fprintf(stderr, "glom: cannot write the screenshot %s\n", path.c_str());
    return false;
}

void toggleFullscreen(SDL_Window* window) {
    bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace

void setTargetFrameRate(int fps) { gTargetFps = fps; }
int targetFrameRate() { return gTargetFps; }

int runWindowed(World& world, const WindowOptions& opts) {
    // The mouse acts as a finger, so on-screen joysticks and buttons behave as on a phone.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) return noWindow();
    SdlSession sdl;
    if (int rc = openWindow(sdl, opts)) return rc;

    GlRenderer renderer;
    std::string error;
    if (!renderer.init(opts.gles, &error)) {
        std::fprintf(stderr, "glom: shaders: %s\n", error.c_str());
        return kExitFailed;
    }
    renderer.setDrawIntoWindow(true);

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
    FrameClock clock(screenshot);
    FrameLimiter limiter(clock.start());
    int frame = 0;
    int status = 0;
    while (!world.quitRequested()) {
        float dt = clock.tick();
        refreshSize();
        if (opts.perFrame) opts.perFrame();
        world.frame(dt);  // the input step pumps the window's events
        if (input->takeFullscreenToggle()) toggleFullscreen(sdl.window);
        auto [w, h] = refreshSize();
        renderer.render(world, w, h);
        ++frame;

        if (screenshot && frame >= std::max(1, opts.frames)) {
            if (!writeScreenshot(renderer, opts.screenshotPath)) status = kExitFailed;
            SDL_GL_SwapWindow(sdl.window);
            break;
        }
        SDL_GL_SwapWindow(sdl.window);
        if (!screenshot) limiter.wait(frameRateTarget(opts));
    }
    world.store().save();
    return status;
}

}  // namespace glom
