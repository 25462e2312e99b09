/*
 * Turns SDL events and queued keys into hotkeys, pointer calls and axis values on the world's
 * Interface. processInput replays the queued keys first and then, if polling is on, drains SDL's
 * own queue; both pass through handle, so they follow the same rules. Keyboard and pad keep
 * separate state and set the "move" and "look" axes under their own source names, "keys" and
 * "pad". A fullscreen request is merely noted as a flag, which the caller collects with
 * takeFullscreenToggle. Finger positions are scaled by the size last given to setDrawableSize, so
 * that call has to follow each change of the drawable.
 */
#include "engine/platform/input.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "engine/ui/interface.h"

namespace glom {

DesktopInput::DesktopInput(World& w, bool pollEvents) : world_(w), pollEvents_(pollEvents) {}

DesktopInput::~DesktopInput() {
    // The map owns the open controllers. Pads unplugged earlier were closed and erased in handle,
    // so none is closed twice.
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(pad));
}

void DesktopInput::processInput() {
    std::vector<std::pair<int, bool>> keys;
    // Takes the whole list before handling it, so a key queued meanwhile waits for the next call
    // and cannot disturb the loop.
    keys.swap(queuedKeys_);
    for (auto [scancode, down] : keys) {
        // Zeroed, so a queued key is never a repeat and carries no modifiers: a queued Enter
        // cannot act as Alt+Enter, while a queued F11 does toggle fullscreen.
        SDL_Event k{};
        k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        k.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        k.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        handle(k);
    }
    if (!pollEvents_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void DesktopInput::queueKey(int scancode, bool down) { queuedKeys_.emplace_back(scancode, down); }

// Reading clears the flag, so one press is reported once, and several presses between two calls
// count as one.
bool DesktopInput::takeFullscreenToggle() {
    bool t = fullscreenToggle_;
    fullscreenToggle_ = false;
    return t;
}

void DesktopInput::setDrawableSize(Vec2 size) {
    drawable_ = size;
    interfaceOf(world_).setScreenSize(size);
}

void DesktopInput::handle(const SDL_Event& e) {
    Interface& ui = interfaceOf(world_);
    switch (e.type) {
        case SDL_QUIT:
            world_.quit();
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys released while another window has the focus never arrive here.
                ui.releaseAll();
                // The set must be emptied before the axes are recomputed, or a direction held at
                // that moment would stay pushed.
                keysDown_.clear();
                updateKeyAxes();
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Mixes the touch device into the id so that equal finger numbers on two devices stay
            // apart: device 1, finger 5 gives 16777221.
            long long id = (static_cast<long long>(e.tfinger.touchId) << 24) ^ static_cast<long long>(e.tfinger.fingerId);
            // SDL reports touches as fractions of the window, so x 0.5 on a drawable 1920 wide
            // becomes 960.
            Vec2 p(e.tfinger.x * drawable_.x, e.tfinger.y * drawable_.y);
            if (e.type == SDL_FINGERDOWN)
                ui.pointerDown(id, p);
            else if (e.type == SDL_FINGERMOTION)
                ui.pointerMove(id, p);
            else
                ui.pointerUp(id, p);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool down = e.type == SDL_KEYDOWN;
            SDL_Scancode sc = e.key.keysym.scancode;
            if (down && !e.key.repeat) {
                if (sc == SDL_SCANCODE_F11 ||
                    ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
                    // Leaves the switch at once, so the toggle fires no hotkey. Enter without Alt
                    // goes on below, where nothing reacts to it.
                    fullscreenToggle_ = true;
                    break;
                }
                if (sc == SDL_SCANCODE_SPACE) ui.pressHotkey("jump");
                if (sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK) ui.pressHotkey("back");
                // Direction buttons (the snake's) answer to both key sets a desktop player uses.
                if (sc == SDL_SCANCODE_W || sc == SDL_SCANCODE_UP) ui.pressHotkey("up");
                if (sc == SDL_SCANCODE_S || sc == SDL_SCANCODE_DOWN) ui.pressHotkey("down");
                if (sc == SDL_SCANCODE_A || sc == SDL_SCANCODE_LEFT) ui.pressHotkey("left");
                if (sc == SDL_SCANCODE_D || sc == SDL_SCANCODE_RIGHT) ui.pressHotkey("right");
            }
            if (down && e.key.repeat) break;
            keyChanged(sc, down);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // For an added device `which` is a device index, but the removal event carries an
            // instance id, so the map is keyed by instance id. A pad that fails to open is not
            // stored.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
                pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = pads_.find(e.cdevice.which); it != pads_.end()) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
                pads_.erase(it);
                // An unplugged pad sends no more motion, so without this reset a stick held at
                // that moment would keep pushing.
                padAxes_.clear();
                ui.setAxis("move", "pad", Vec2(0));
                ui.setAxis("look", "pad", Vec2(0));
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            padAxis(e.caxis.axis, e.caxis.value);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_A) ui.pressHotkey("jump");
            if (e.cbutton.button == SDL_CONTROLLER_BUTTON_B || e.cbutton.button == SDL_CONTROLLER_BUTTON_START)
                ui.pressHotkey("back");
            break;
        default:
            break;
    }
}

// Lets through just the keys that updateKeyAxes reads. A new axis key has to be added in both
// places.
void DesktopInput::keyChanged(int scancode, bool down) {
    switch (scancode) {
        case SDL_SCANCODE_W:
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_S:
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_Q:
        case SDL_SCANCODE_E:
            break;
        default:
            return;
    }
    if (down)
        keysDown_.insert(scancode);
    else
        keysDown_.erase(scancode);
    updateKeyAxes();
}

// Recomputes both axes from the set of held keys, so a release cannot leave a remainder. Opposite
// keys cancel out; Right and E together sum to 2 and are clamped to 1.
void DesktopInput::updateKeyAxes() {
    auto k = [&](int sc) { return keysDown_.count(sc) ? 1.0f : 0.0f; };
    Vec2 move(k(SDL_SCANCODE_D) - k(SDL_SCANCODE_A), k(SDL_SCANCODE_W) - k(SDL_SCANCODE_S));
    Vec2 look(k(SDL_SCANCODE_RIGHT) - k(SDL_SCANCODE_LEFT) + k(SDL_SCANCODE_E) - k(SDL_SCANCODE_Q),
              k(SDL_SCANCODE_UP) - k(SDL_SCANCODE_DOWN));
    Interface& ui = interfaceOf(world_);
    ui.setAxis("move", "keys", glm::clamp(move, Vec2(-1), Vec2(1)));
    ui.setAxis("look", "keys", glm::clamp(look, Vec2(-1), Vec2(1)));
}

void DesktopInput::padAxis(int axis, int value) {
    // Sticks rest a little off centre; a dead zone keeps them from creeping.
    const float kDead = 0.15f;
    // SDL values run from -32768 to 32767, so the lowest would come out just below -1 without the
    // clamp.
    float v = std::clamp(value / 32767.0f, -1.0f, 1.0f);
    // What lies beyond the dead zone is stretched back over the full range, so the value grows
    // from 0 without a jump: 0.575 becomes (0.575 - 0.15) / 0.85 = 0.5, and 1 stays 1.
    v = std::abs(v) < kDead ? 0.0f : (v - std::copysign(kDead, v)) / (1 - kDead);
    padAxes_[axis] = v;
    // Events bring one axis at a time, so the other half of each stick comes from the stored
    // values; an axis that has not moved yet reads as 0.
    auto a = [&](int id) { return padAxes_.count(id) ? padAxes_[id] : 0.0f; };
    Interface& ui = interfaceOf(world_);
    // The pad's Y axes point down; joysticks point up.
    ui.setAxis("move", "pad", Vec2(a(SDL_CONTROLLER_AXIS_LEFTX), -a(SDL_CONTROLLER_AXIS_LEFTY)));
    ui.setAxis("look", "pad", Vec2(a(SDL_CONTROLLER_AXIS_RIGHTX), -a(SDL_CONTROLLER_AXIS_RIGHTY)));
}

}  // namespace glom
