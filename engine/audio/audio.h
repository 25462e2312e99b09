#pragma once
// Sound: audio sources on scene objects and the World's audio service that plays them.
//
// One timeline for every backend: whether a source is playing, and how far it is into its
// clip, follow the clip's length on the World's unscaled clock (real frame time, which goes on
// while the game is paused). The backend only makes the sound. So the game behaves the same
// with SDL_mixer, on a machine without sound, and headless; sound never changes game logic.
//
// Backends: SDL_mixer on the default device. If that device does not open, the dummy driver
// (real time, silent); if that fails too, the silent backend, where every call is a no-op.
// Headless programs and tests choose the silent backend up front with audio::useSilentBackend().
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/scene/world.h"

namespace glom {

// What makes the sound. Handles are the backend's own; 0 means "not playing anywhere" (the
// silent backend, or every mixer channel busy), which the timeline does not mind.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::string name() const = 0;
    virtual std::uint64_t start(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) = 0;
    virtual void stop(std::uint64_t handle) = 0;
    virtual void setVolume(std::uint64_t handle, float volume) = 0;
    virtual void setPaused(std::uint64_t handle, bool paused) = 0;
};

namespace audio {
// Process-wide choice: from now on every World's audio uses the silent backend (true) or tries
// the sound device again (false). Worlds that already play keep their backend.
void useSilentBackend(bool silent = true);
bool silentBackendChosen();
// Closes the process's sound device (it opens again on next use). Tests use it to switch the
// SDL audio driver; a program need not call it.
void closeDevice();
}  // namespace audio

class AudioService : public Service {
public:
    explicit AudioService(World& world) : world_(world) {}
    ~AudioService() override;

    // The backend, chosen on first use: a scene without sound never opens the device.
    AudioBackend& backend();
    std::string backendName() { return backend().name(); }
    // This World only: silent from now on (sounds already started keep their handles).
    void useSilentBackend();
    // The clock of the timeline, seconds.
    double now() const { return world_.time().unscaledTime; }

private:
    World& world_;
    std::unique_ptr<AudioBackend> backend_;
};

class AudioSource : public Component {
public:
    AudioSource();

    // --- settings (scene data) ------------------------------------------------------------------
    const std::shared_ptr<AudioClip>& clip() const { return clip_; }
    // A different clip stops what the source was playing (its one-shots play on).
    void setClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return volume_; }
    // 0–1; applies at once to the clip and the one-shots that are playing.
    void setVolume(float v);
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool playOnAwake = false;

    // --- playback -------------------------------------------------------------------------------
    // Plays the clip from its start (again from the start if it was playing).
    void play();
    // Plays `clip` once on top of whatever the source plays, at `volume` × the source's volume.
    void playOneShot(const std::shared_ptr<AudioClip>& clip, float volume = 1.0f);
    // Stops the clip and every one-shot of this source.
    void stop();
    // Holds the clip and the one-shots where they are; unPause goes on from there.
    void pause();
    void unPause();
    // The clip or a one-shot is sounding (not paused, not past its end).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the clip (0 when stopped; wraps when looping).
    double time() const;

    // Operations by name (buttons, console, scene data).
    void Play() { play(); }
    void Stop() { stop(); }
    void PlayOneShot(std::shared_ptr<AudioClip> clip) { playOneShot(clip); }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    struct Voice {
        std::shared_ptr<AudioClip> clip;
        double start = 0;  // on the timeline, shifted forward by pauses
        float volume = 1;  // own volume, before the source's
        bool loop = false;
        std::uint64_t handle = 0;
    };

private:
    friend struct AudioSourceSchema;
    double clock() const;
    AudioBackend& backend();
    void noteStarted(const AudioClip& clip);
    bool sounding(const Voice& v, double at) const;
    void stopVoice(Voice& v);
    void dropFinished();

    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    bool loop_ = false;
    bool paused_ = false;
    double pausedAt_ = 0;
    bool hasMain_ = false;
    Voice main_;
    std::vector<Voice> oneShots_;
};

}  // namespace glom
