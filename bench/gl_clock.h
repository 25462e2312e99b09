#pragma once
// A benchmark-only GL dispatch that times the driver: every GL entry point the renderer calls is
// pointed at a shim that calls Mesa's own function and adds the time spent inside it to a
// counter. The frame's time outside those calls is the engine's own work (gathering, culling,
// batching, building what it submits); the time inside them is the driver's (on llvmpipe that
// includes vertex shading and binning, which run in the calling thread). The calls are still
// executed against the real context, so the picture is the product's.
//
// libepoxy dispatches through public function pointers (epoxy_glDrawArrays, ...), so re-pointing
// them reaches every caller in the process. Needs a current context when installed.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdint>
#include <type_traits>

namespace glom::bench {

struct GlClock {
    static inline std::int64_t insideNs = 0;  // since the last reset
    static inline std::int64_t calls = 0;
    static void reset() { insideNs = 0, calls = 0; }
    static double insideMs() { return static_cast<double>(insideNs) / 1e6; }
    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

template <auto* Slot, typename Fn = std::remove_reference_t<decltype(*Slot)>>
struct TimedGl;

template <auto* Slot, typename R, typename... A>
struct TimedGl<Slot, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static R call(A... a) {
        const std::int64_t t0 = GlClock::now();
        struct Stop {
            std::int64_t t0;
            ~Stop() { GlClock::insideNs += GlClock::now() - t0, ++GlClock::calls; }
        } stop{t0};
        return real(a...);
    }
    // The driver's own entry point: calling epoxy's resolver stub after re-pointing the slot would
    // come back into the shim.
    static bool install(const char* name) {
        if (*Slot == &call) return true;
        real = reinterpret_cast<R (*)(A...)>(SDL_GL_GetProcAddress(name));
        if (!real) return false;
        *Slot = &call;
        return true;
    }
};

#define GLOM_TIMED_GL_FUNCTIONS(X)                                                                                             \
    X(glActiveTexture)                                                                                                         \
    X(glBindBuffer) X(glBindFramebuffer) X(glBindRenderbuffer) X(glBindTexture) X(glBindVertexArray) X(glBlendFuncSeparate)    \
        X(glBlitFramebuffer) X(glBufferData) X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glCullFace)              \
            X(glDeleteTextures) X(glDepthMask) X(glDisable) X(glDrawArrays) X(glDrawArraysInstanced) X(glDrawElements)         \
                X(glDrawElementsInstanced) X(glEnable) X(glEnableVertexAttribArray) X(glFinish) X(glFrontFace) X(glGenBuffers) \
                    X(glGenTextures) X(glGenVertexArrays) X(glGenerateMipmap) X(glGetUniformLocation) X(glPixelStorei)         \
                        X(glPolygonOffset) X(glTexImage2D) X(glTexParameteri) X(glUniform1f) X(glUniform1i) X(glUniform2f)     \
                            X(glUniform3f) X(glUniform4f) X(glUniformMatrix4fv) X(glUseProgram) X(glVertexAttribDivisor)       \
                                X(glVertexAttribPointer) X(glViewport)

// Re-points every entry point the frame uses; false if the driver lacks one (nothing is then
// measured apart, and the caller should say so).
inline bool installGlClock() {
    bool ok = true;
#define GLOM_INSTALL_TIMED(name) ok = TimedGl<&epoxy_##name>::install(#name) && ok;
    GLOM_TIMED_GL_FUNCTIONS(GLOM_INSTALL_TIMED)
#undef GLOM_INSTALL_TIMED
    return ok;
}

}  // namespace glom::bench
