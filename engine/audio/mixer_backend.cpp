#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_backends.h"
#include "engine/audio/audio_stream.h"
#include "engine/core/log.h"

namespace glom::detail {

namespace {

constexpr int kChannels = 32;

// One playing streamed clip. SDL_mixer mixes chunks only, so the voice's channel loops a short
// silent chunk and an effect on that channel overwrites each block with the next decoded and
// converted samples. The effect runs on the audio thread; the mixer holds its lock around it and
// around the "done" callback that frees the voice, and the main thread touches a voice only by
// playing, halting, pausing or setting the volume of its channel.
class StreamVoice {
public:
    StreamVoice(std::unique_ptr<AudioStream> stream, bool loop, Uint16 format, int channels, int rate)
        : stream_(std::move(stream)), loop_(loop) {
        convert_ = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(stream_->channels()), stream_->sampleRate(), format,
                                      static_cast<Uint8>(channels), rate);
        scratch_.resize(kBlockFrames * static_cast<std::size_t>(stream_->channels()));
    }
    ~StreamVoice() {
        if (convert_) SDL_FreeAudioStream(convert_);
    }
    bool ok() const { return convert_ != nullptr; }

    static void fill(int, void* buf, int len, void* self) {
        static_cast<StreamVoice*>(self)->fill(static_cast<Uint8*>(buf), len);
    }
    static void done(int, void* self) { delete static_cast<StreamVoice*>(self); }

private:
    static constexpr std::size_t kBlockFrames = 2048;

    void fill(Uint8* out, int len) {
        while (len > 0) {
            if (const int ready = SDL_AudioStreamAvailable(convert_); ready > 0) {
                const int got = SDL_AudioStreamGet(convert_, out, std::min(ready, len));
                if (got <= 0) break;
                out += got;
                len -= got;
                continue;
            }
            if (ended_ || !decodeBlock()) break;
        }
        // Past the end (or on a decoder failure) the channel plays silence until it is halted.
        if (len > 0) std::memset(out, 0, static_cast<std::size_t>(len));
    }

    // Feeds the converter one more block; false once nothing more will come.
    bool decodeBlock() {
        std::size_t n = stream_->read(scratch_.data(), kBlockFrames);
        // A loop starts over; a stream that gives nothing even from its start has ended.
        if (n == 0 && loop_ && stream_->rewind()) n = stream_->read(scratch_.data(), kBlockFrames);
        if (n == 0) {
            SDL_AudioStreamFlush(convert_);
            ended_ = true;
            return SDL_AudioStreamAvailable(convert_) > 0;
        }
        const int bytes = static_cast<int>(n * static_cast<std::size_t>(stream_->channels()) * sizeof(std::int16_t));
        return SDL_AudioStreamPut(convert_, scratch_.data(), bytes) == 0;
    }

    std::unique_ptr<AudioStream> stream_;
    bool loop_;
    bool ended_ = false;
    SDL_AudioStream* convert_ = nullptr;
    std::vector<std::int16_t> scratch_;
};

// The device is process-wide (SDL has one mixer); every World's backend shares it.
class MixerDevice {
public:
    static MixerDevice* get() {
        auto& d = slot();
        if (!d && !failed()) {
            auto fresh = std::unique_ptr<MixerDevice>(new MixerDevice());
            if (fresh->open())
                d = std::move(fresh);
            else
                failed() = true;
        }
        return d.get();
    }
    // The open device, without opening one.
    static MixerDevice* current() { return slot().get(); }
    static void close() {
        slot().reset();
        failed() = false;
    }

    ~MixerDevice() {
        Mix_HaltChannel(-1);
        for (auto& [key, c] : chunks_) Mix_FreeChunk(c.chunk);
        chunks_.clear();
        if (silent_.chunk) Mix_FreeChunk(silent_.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }

    std::string name() const { return "SDL_mixer (" + driver_ + ")"; }

    std::uint64_t start(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
        int ch = clip->streamed() ? startStream(*clip, loop) : startChunk(clip, loop);
        if (ch < 0 || ch >= kChannels) return 0;  // every channel busy: this sound is dropped
        Mix_Volume(ch, toMixVolume(volume));
        std::uint64_t handle = (++generation_ << 8) | static_cast<std::uint64_t>(ch);
        owner_[ch] = handle;
        return handle;
    }
    // A channel that finished on its own may since play someone else's sound: act only on
    // channels this handle still owns.
    int channelOf(std::uint64_t handle) const {
        if (handle == 0) return -1;
        int ch = static_cast<int>(handle & 0xff);
        return ch < kChannels && owner_[ch] == handle ? ch : -1;
    }
    void stop(std::uint64_t handle) {
        int ch = channelOf(handle);
        if (ch < 0) return;
        Mix_HaltChannel(ch);
        owner_[ch] = 0;
    }
    void setVolume(std::uint64_t handle, float volume) {
        if (int ch = channelOf(handle); ch >= 0) Mix_Volume(ch, toMixVolume(volume));
    }
    void setPaused(std::uint64_t handle, bool paused) {
        int ch = channelOf(handle);
        if (ch < 0) return;
        if (paused)
            Mix_Pause(ch);
        else
            Mix_Resume(ch);
    }

private:
    MixerDevice() = default;

    static std::unique_ptr<MixerDevice>& slot() {
        static std::unique_ptr<MixerDevice> d;
        return d;
    }
    static bool& failed() {
        static bool f = false;
        return f;
    }
    int startChunk(const std::shared_ptr<AudioClip>& clip, bool loop) {
        Mix_Chunk* chunk = chunkFor(clip);
        if (!chunk) return -1;
        return Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }

    // The voice's effect goes on a free channel before the channel plays, so its first block is
    // already music. A non-looping stream's channel expires shortly after the clip's length.
    int startStream(const AudioClip& clip, bool loop) {
        const int ch = Mix_GroupAvailable(-1);
        if (ch < 0 || ch >= kChannels) return -1;
        std::unique_ptr<StreamVoice> voice;
        try {
            voice = std::make_unique<StreamVoice>(clip.openStream(), loop, format_, channels_, freq_);
        } catch (const std::exception& e) {
            log().warning("audio: clip '" + clip.name() + "' cannot be streamed: " + e.what());
            return -1;
        }
        if (!voice->ok()) {
            log().warning("audio: clip '" + clip.name() + "' cannot be converted for the device: " + SDL_GetError());
            return -1;
        }
        if (!Mix_RegisterEffect(ch, &StreamVoice::fill, &StreamVoice::done, voice.get())) return -1;
        voice.release();  // from here the effect's done callback frees it
        const int ticks = loop ? -1 : static_cast<int>(clip.length() * 1000.0) + 250;
        if (Mix_PlayChannelTimed(ch, silentChunk(), -1, ticks) != ch) {
            Mix_UnregisterEffect(ch, &StreamVoice::fill);  // runs the done callback
            return -1;
        }
        return ch;
    }

    Mix_Chunk* silentChunk() {
        if (!silent_.chunk) {
            // A tenth of a second in the device's format; zero is silence for signed formats.
            silent_.data.assign(static_cast<std::size_t>(freq_ / 10) * static_cast<std::size_t>(channels_) * 4, 0);
            silent_.chunk = Mix_QuickLoad_RAW(silent_.data.data(), static_cast<Uint32>(silent_.data.size()));
        }
        return silent_.chunk;
    }

    static int toMixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

    bool tryOpen(std::string& why) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
            return false;
        }
        if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            why = Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    bool open() {
        std::string why;
        if (!tryOpen(why)) {
            // No sound card: the dummy driver keeps SDL_mixer's real-time playback (silent).
            std::string first = why;
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
            if (!tryOpen(why)) {
                SDL_ResetHint(SDL_HINT_AUDIODRIVER);
                log().warning("audio: no sound device (" + first + "; dummy driver: " + why + "); sound is off");
                return false;
            }
            log().warning("audio: the sound device did not open (" + first + "); playing on the silent dummy driver");
        }
        Mix_AllocateChannels(kChannels);
        int channels = 0;
        Mix_QuerySpec(&freq_, &format_, &channels);
        channels_ = channels;
        const char* d = SDL_GetCurrentAudioDriver();
        driver_ = d ? d : "unknown";
        owner_.assign(kChannels, 0);
        return true;
    }

    // The clip in the device's format, converted on first play and kept.
    Mix_Chunk* chunkFor(const std::shared_ptr<AudioClip>& clip) {
        // Forget conversions of clips that are gone (their address may be reused).
        for (auto it = chunks_.begin(); it != chunks_.end();) {
            if (it->second.clip.expired()) {
                Mix_FreeChunk(it->second.chunk);
                it = chunks_.erase(it);
            } else {
                ++it;
            }
        }
        auto it = chunks_.find(clip.get());
        if (it != chunks_.end()) return it->second.chunk;
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip->channels()), clip->sampleRate(), format_,
                              static_cast<Uint8>(channels_), freq_) < 0) {
            log().warning("audio: clip '" + clip->name() + "' cannot be converted for the device: " + SDL_GetError());
            return nullptr;
        }
        const std::size_t inBytes = clip->samples().size() * sizeof(std::int16_t);
        Converted c;
        c.clip = clip;
        c.data.resize(inBytes * static_cast<std::size_t>(std::max(1, cvt.len_mult)));
        std::memcpy(c.data.data(), clip->samples().data(), inBytes);
        cvt.buf = c.data.data();
        cvt.len = static_cast<int>(inBytes);
        if (cvt.needed) {
            if (SDL_ConvertAudio(&cvt) < 0) {
                log().warning("audio: clip '" + clip->name() + "' conversion failed: " + SDL_GetError());
                return nullptr;
            }
            c.data.resize(static_cast<std::size_t>(cvt.len_cvt));
        }
        c.chunk = Mix_QuickLoad_RAW(c.data.data(), static_cast<Uint32>(c.data.size()));
        if (!c.chunk) return nullptr;
        Mix_Chunk* chunk = c.chunk;
        chunks_.emplace(clip.get(), std::move(c));
        return chunk;
    }

    struct Converted {
        std::weak_ptr<AudioClip> clip;
        std::vector<Uint8> data;  // the chunk points into this (QuickLoad does not copy)
        Mix_Chunk* chunk = nullptr;
    };
    std::unordered_map<const AudioClip*, Converted> chunks_;
    Converted silent_;
    std::vector<std::uint64_t> owner_;
    // Shared by successive devices, so a handle from a closed device never matches a new one.
    static inline std::uint64_t generation_ = 0;
    int freq_ = 0;
    Uint16 format_ = AUDIO_S16SYS;
    int channels_ = 2;
    std::string driver_;
};

class MixerBackend : public AudioBackend {
public:
    std::string name() const override {
        MixerDevice* d = MixerDevice::current();
        return d ? d->name() : "silent";
    }
    // The device may have been closed (tests switching drivers) and opened again since.
    std::uint64_t start(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override {
        MixerDevice* d = MixerDevice::get();
        return d ? d->start(clip, volume, loop) : 0;
    }
    void stop(std::uint64_t h) override {
        if (MixerDevice* d = MixerDevice::current()) d->stop(h);
    }
    void setVolume(std::uint64_t h, float v) override {
        if (MixerDevice* d = MixerDevice::current()) d->setVolume(h, v);
    }
    void setPaused(std::uint64_t h, bool p) override {
        if (MixerDevice* d = MixerDevice::current()) d->setPaused(h, p);
    }
};

}  // namespace

std::unique_ptr<AudioBackend> openMixerBackend() {
    if (!MixerDevice::get()) return nullptr;
    return std::make_unique<MixerBackend>();
}

void closeMixerDevice() { MixerDevice::close(); }

}  // namespace glom::detail
