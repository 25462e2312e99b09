/*
 * Turns sound files into clips and registers the loader that finds them by name. loadNamed picks a
 * file in the audio folder and passes it to loadFile, which chooses the decoder from the leading
 * bytes. A WAV is converted to 16-bit samples and kept in memory, while an Ogg file gives only its
 * format and frame count and leaves its path in the clip. openStream and decodeAll go back to that
 * path later, so a streamed clip still needs its file after loading.
 */
#include "engine/audio/audio_clip.h"

#include "engine/audio/audio_stream.h"

#include <SDL.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace glom {

AudioClip::AudioClip(std::vector<std::int16_t> samples, int channels, int sampleRate)
    : samples_(std::move(samples)), channels_(channels), sampleRate_(sampleRate) {}

std::shared_ptr<AudioClip> AudioClip::streamed(std::filesystem::path file, int channels, int sampleRate, std::size_t frames) {
    // The sample vector stays empty. The path set below is what makes streamed() true and switches
    // frames() to the stored count.
    auto c = std::make_shared<AudioClip>(std::vector<std::int16_t>{}, channels, sampleRate);
    c->streamFile_ = std::move(file);
    c->streamFrames_ = frames;
    return c;
}

std::unique_ptr<AudioStream> AudioClip::openStream() const {
    if (!streamed()) throw AudioError(name() + ": not a streamed clip");
    return detail::openVorbisStream(streamFile_);
}

std::vector<std::int16_t> AudioClip::decodeAll() const {
    if (!streamed()) return samples_;
    auto s = openStream();
    std::vector<std::int16_t> out(streamFrames_ * static_cast<std::size_t>(channels_));
    // One read asks for the whole clip, and the resize drops what did not arrive: 1000 stereo
    // frames expected and 990 read leave 1980 samples.
    const std::size_t got = s->read(out.data(), streamFrames_);
    out.resize(got * static_cast<std::size_t>(channels_));
    return out;
}

std::filesystem::path& AudioClip::folder() {
    static std::filesystem::path dir = std::filesystem::path(GLOM_ASSETS_DIR) / "audio";
    return dir;
}

namespace {

std::shared_ptr<AudioClip> decodeWav(const std::vector<unsigned char>& bytes, const std::string& label) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // The argument 1 makes SDL close rw even when loading fails, so nothing here frees it.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len))
        throw AudioError(label + ": not a readable WAV file (" + SDL_GetError() + ")");
    // SDL frees its own buffer; ours owns the converted copy.
    std::unique_ptr<Uint8, void (*)(Uint8*)> owned(buf, [](Uint8* p) { SDL_FreeWAV(p); });
    if (len == 0 || !buf) throw AudioError(label + ": holds no samples");
    // Sources with more than two channels come out as stereo, since a clip holds 1 or 2. The
    // sample rate is passed through unchanged.
    const int channels = spec.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, static_cast<Uint8>(channels), spec.freq) < 0)
        throw AudioError(label + ": unsupported WAV sample format (" + SDL_GetError() + ")");
    // SDL converts in place, so the buffer must have room for the largest intermediate size, len
    // times len_mult, and not just for the input.
    std::vector<Uint8> work(static_cast<std::size_t>(len) * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(work.data(), buf, len);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) throw AudioError(label + ": WAV conversion failed (" + SDL_GetError() + ")");
    // len_cvt is filled in by the conversion, so without one the input length counts. For example,
    // 1000 bytes of 8-bit mono become 2000 bytes, which is 1000 samples.
    const std::size_t outBytes = cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : len;
    std::vector<std::int16_t> samples(outBytes / sizeof(std::int16_t));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(std::int16_t));
    return std::make_shared<AudioClip>(std::move(samples), channels, spec.freq);
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::loadFile(const std::filesystem::path& file) {
    const std::string label = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AudioError(label + ": cannot be read");
    // The first bytes tell the kind; music is not read whole.
    char head[12] = {};
    in.read(head, sizeof head);
    const std::size_t headLen = static_cast<std::size_t>(in.gcount());
    std::shared_ptr<AudioClip> clip;
    if (headLen >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0) {
        // The decoder needs the header again. This branch has read all 12 bytes, so the stream has
        // not failed and can still seek.
        in.seekg(0);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        clip = decodeWav(bytes, label);
    } else if (headLen >= 4 && std::memcmp(head, "OggS", 4) == 0) {
        in.close();
        const detail::StreamInfo info = detail::probeVorbis(file);
        clip = streamed(file, info.channels, info.sampleRate, info.frames);
    } else {
        throw AudioError(label + ": neither a WAV (RIFF/WAVE) nor an Ogg Vorbis file");
    }
    if (clip->frames() == 0) throw AudioError(label + ": holds no samples");
    clip->setAssetName(file.stem().string());
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::loadNamed(std::string_view name) {
    // A name is a file name in the audio folder, never a path out of it.
    if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
        name.find("..") != std::string_view::npos)
        return nullptr;
    for (const char* ext : {".wav", ".ogg"}) {
        std::filesystem::path p = folder() / (std::string(name) + ext);
        // With an error code the lookup does not throw: a path that cannot be examined counts as
        // absent and the next extension is tried.
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return loadFile(p);
    }
    return nullptr;
}

namespace {
// Scene files name clips; the first use of a name loads it.
const bool loaderRegistered = [] {
    // Runs during static initialisation; the bool exists only to give this call a place to run.
    assets().setLoader<AudioClip>([](std::string_view n) { return AudioClip::loadNamed(n); });
    return true;
}();
}  // namespace

}  // namespace glom
