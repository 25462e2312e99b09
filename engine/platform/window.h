#pragma once
// The windowed frame loop: an SDL2 window with an OpenGL 3.3 core context, the same frame order
// as the headless loop with the real frame time, a frame limiter that sleeps, and screenshots.
#include <functional>
#include <string>

namespace glom {

class World;

struct WindowOptions {
    int width = 1280;
    int height = 720;
    std::string title = "Glom";
    // Frames per second to aim for while no target has been set with setTargetFrameRate();
    // 0 or less: no limit.
    int targetFps = 60;
    bool fullscreen = false;
    // An OpenGL ES 3.0 context, as phones give, instead of desktop OpenGL 3.3 core.
    bool gles = false;
    // With a path: render `frames` frames with a fixed 1/60 s frame time and no frame limiter
    // (so a run is reproducible), write the last one as a PNG and return 0.
    std::string screenshotPath;
    int frames = 1;
    // Runs at the start of every frame, before the world's frame (scripts, autopilots).
    std::function<void()> perFrame;
};

// Runs until the world asks to quit or the window is closed; the store is saved on the way out.
// Returns 0 on a clean exit, 2 when no window can be opened (no display: the message names the
// headless game), 1 on other failures (screenshot not written).
int runWindowed(World& world, const WindowOptions& opts);

// The frame-rate target of the window loop (process-wide, read every frame): frames per second,
// 0 for no limit. -1 means none has been set, and the loop uses WindowOptions::targetFps. Headless
// runs only record it.
void setTargetFrameRate(int fps);
int targetFrameRate();

}  // namespace glom
