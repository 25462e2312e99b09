/*
 * Plays clips for scene objects while keeping the playing state independent of the sound device. A
 * source records each sound as a voice with a start time on the unscaled clock, and answers
 * isPlaying() and time() from that start and the clip's length, without asking the backend. The
 * backend receives the matching start, stop, volume and pause calls, and a handle of 0 means there
 * is nothing to tell it. Each source has at most one main voice, for its own clip, and a list of
 * one-shots on top.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_backends.h"
#include "engine/core/log.h"
#include "engine/core/schema_json.h"
#include "engine/scene/started_record.h"

namespace glom {

// --- backend choice ----------------------------------------------------------------------------

namespace {
// A static inside a function is ready on its first use, even if that comes from another file's
// static initialisation.
bool& silentChosen() {
    static bool s = false;
    return s;
}
}  // namespace

namespace audio {
void useSilentBackend(bool silent) { silentChosen() = silent; }
bool silentBackendChosen() { return silentChosen(); }
void closeDevice() { detail::closeMixerDevice(); }
}  // namespace audio

AudioService::~AudioService() = default;

// The process-wide choice is read only when no backend exists yet, and the result is then kept. A
// mixer that cannot be opened gives null and leads to the silent backend, so callers always get a
// usable one.
AudioBackend& AudioService::backend() {
    if (!backend_) {
        if (!silentChosen()) backend_ = detail::openMixerBackend();
        if (!backend_) backend_ = std::make_unique<detail::SilentBackend>();
    }
    return *backend_;
}

void AudioService::useSilentBackend() { backend_ = std::make_unique<detail::SilentBackend>(); }

namespace {
// The constant exists for its initialiser, which registers the factory at program start, before
// main() creates worlds.
const bool serviceRegistered = [] {
    World::registerServiceFactory([](World& w) {
        w.addService<AudioService>(w);
        w.addService<SoundRecord>();
    });
    return true;
}();

// One silent backend for sources whose World has no audio service (a World built without the
// module's factory): they keep their timeline and make no sound.
detail::SilentBackend& fallbackBackend() {
    static detail::SilentBackend b;
    return b;
}
}  // namespace

// --- AudioSource -------------------------------------------------------------------------------

AudioSource::AudioSource() { setHooks(kHookNone); }

// Both branches read the same unscaled time, so a source keeps the same timeline with or without
// the service.
double AudioSource::clock() const {
    if (auto* s = world().service<AudioService>()) return s->now();
    return world().time().unscaledTime;
}

AudioBackend& AudioSource::backend() {
    if (auto* s = world().service<AudioService>()) return s->backend();
    return fallbackBackend();
}

// The end is exclusive: a 2 second clip started at 10 sounds at 11.9 but not at 12. A looping
// voice sounds until it is stopped.
bool AudioSource::sounding(const Voice& v, double at) const {
    if (!v.clip) return false;
    if (v.loop) return true;
    return at - v.start < v.clip->length();
}

void AudioSource::stopVoice(Voice& v) {
    if (v.handle) backend().stop(v.handle);
    v.handle = 0;
    v.clip.reset();
}

// While paused, voices are judged at the moment of the pause; by the running clock, held sounds
// would be dropped as finished.
void AudioSource::dropFinished() {
    const double at = paused_ ? pausedAt_ : clock();
    std::erase_if(oneShots_, [&](const Voice& v) { return !sounding(v, at); });
    if (hasMain_ && !sounding(main_, at)) {
        hasMain_ = false;
        main_ = Voice{};
    }
}

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == clip_) return;
    if (hasMain_) stopVoice(main_);
    hasMain_ = false;
    clip_ = std::move(clip);
}

void AudioSource::setVolume(float v) {
    volume_ = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    if (hasMain_ && main_.handle) backend().setVolume(main_.handle, volume_);
    for (Voice& o : oneShots_)
        if (o.handle) backend().setVolume(o.handle, o.volume * volume_);
}

void AudioSource::play() {
    if (hasMain_) stopVoice(main_);
    hasMain_ = false;
    if (!clip_) return;
    // Resuming first lets held one-shots go on and keeps the new voice out of the pause, whose
    // length would otherwise be added to its start later.
    if (paused_) unPause();
    main_ = Voice{};
    main_.clip = clip_;
    main_.start = clock();
    // Copied at the start, so a later setLoop() takes effect with the next play().
    main_.loop = loop_;
    main_.volume = 1;
    main_.handle = backend().start(clip_, std::clamp(volume_, 0.0f, 1.0f), loop_);
    hasMain_ = true;
    noteStarted(*clip_);
}

void AudioSource::playOneShot(const std::shared_ptr<AudioClip>& clip, float volume) {
    if (!clip) return;
    // Clears out finished one-shots on each call, so repeated short sounds do not pile up in the
    // list.
    dropFinished();
    if (paused_) unPause();
    Voice v;
    v.clip = clip;
    v.start = clock();
    v.volume = std::clamp(std::isfinite(volume) ? volume : 0.0f, 0.0f, 1.0f);
    v.handle = backend().start(clip, v.volume * std::clamp(volume_, 0.0f, 1.0f), false);
    oneShots_.push_back(std::move(v));
    noteStarted(*clip);
}

// Notes the start even when the backend gave no handle, so silent runs record the same sounds. A
// clip without a name is noted as "-".
void AudioSource::noteStarted(const AudioClip& clip) {
    if (auto* r = world().service<SoundRecord>()) r->note(startedEntry(object(), clip.name().empty() ? "-" : clip.name()));
}

void AudioSource::stop() {
    if (hasMain_) stopVoice(main_);
    hasMain_ = false;
    for (Voice& v : oneShots_) stopVoice(v);
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::pause() {
    if (paused_) return;
    // Must run before paused_ is set, since from then on it would measure against pausedAt_, which
    // still holds an older time.
    dropFinished();
    paused_ = true;
    pausedAt_ = clock();
    if (hasMain_ && main_.handle) backend().setPaused(main_.handle, true);
    for (Voice& v : oneShots_)
        if (v.handle) backend().setPaused(v.handle, true);
}

void AudioSource::unPause() {
    if (!paused_) return;
    paused_ = false;
    // Start times move forward by the length of the pause. Started at 10, paused at 12 and resumed
    // at 20, a voice gets start 18 and is again 2 seconds in.
    const double held = clock() - pausedAt_;
    if (hasMain_) {
        main_.start += held;
        if (main_.handle) backend().setPaused(main_.handle, false);
    }
    for (Voice& v : oneShots_) {
        v.start += held;
        if (v.handle) backend().setPaused(v.handle, false);
    }
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    const double at = clock();
    if (hasMain_ && sounding(main_, at)) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(), [&](const Voice& v) { return sounding(v, at); });
}

double AudioSource::time() const {
    if (!hasMain_ || !main_.clip) return 0;
    const double at = paused_ ? pausedAt_ : clock();
    const double len = main_.clip->length();
    const double t = at - main_.start;
    // Wraps into the clip: 7.5 seconds into a 3 second loop gives 1.5. The length test avoids fmod
    // by zero, which is not a number.
    if (main_.loop) return len > 0 ? std::fmod(t, len) : 0;
    return t < len ? t : 0;
}

// Applies at every enabling, and since onDisable() stops everything, the clip begins from its
// start again.
void AudioSource::onEnable() {
    if (playOnAwake && clip_) play();
}

void AudioSource::onDisable() { stop(); }

void AudioSource::onDestroy() { stop(); }

// Clip, volume and loop go through their setters, so a volume from scene data is clamped like any
// other.
struct AudioSourceSchema {
    static void describe(TypeBuilder<AudioSource>& t) {
        t.field("clip", &AudioSource::clip, &AudioSource::setClip);
        t.field("volume", &AudioSource::volume, &AudioSource::setVolume);
        t.field("loop", &AudioSource::loop, &AudioSource::setLoop);
        t.field("playOnAwake", &AudioSource::playOnAwake);
        t.op("Play", &AudioSource::Play);
        t.op("Stop", &AudioSource::Stop);
        t.op("Pause", &AudioSource::pause);
        t.op("UnPause", &AudioSource::unPause);
        t.op("PlayOneShot", &AudioSource::PlayOneShot);
    }
};

static const TypeRegistration<AudioSource> audioSourceReg("AudioSource", [](auto& t) { AudioSourceSchema::describe(t); });

}  // namespace glom
