// The Vorbis decoder from Debian's libstb-dev, compiled here: the header carries the whole
// implementation, and compiling it ourselves keeps the engine free of another link dependency.
// It leaves short macros behind (R, L, C...), so it comes after every other header.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_stream.h"

#include <stb/stb_vorbis.h>

namespace glom::detail {

std::shared_ptr<AudioClip> decodeVorbis(const std::vector<unsigned char>& bytes, const std::string& label) {
    int channels = 0;
    int rate = 0;
    short* out = nullptr;
    int frames = stb_vorbis_decode_memory(bytes.data(), static_cast<int>(bytes.size()), &channels, &rate, &out);
    if (frames < 0 || !out) {
        std::free(out);
        throw AudioError(label + ": not a readable Ogg Vorbis stream");
    }
    std::vector<std::int16_t> samples(out, out + static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    std::free(out);
    if (channels > 2) {
        // Down-mix: the engine plays mono and stereo only.
        std::vector<std::int16_t> stereo(static_cast<std::size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c) stereo[f * 2 + c] = samples[static_cast<std::size_t>(f) * channels + c];
        samples = std::move(stereo);
        channels = 2;
    }
    if (channels < 1 || rate <= 0) throw AudioError(label + ": Ogg Vorbis stream without channels or sample rate");
    return std::make_shared<AudioClip>(std::move(samples), channels, rate);
}

namespace {

// A decoder with every allocation in one arena of its own: what a playing stream costs is
// exactly the arena, and the decoder never takes temporary memory from the audio thread's stack.
// stb cannot say how much a file needs before it succeeds, so the arena grows until it does.
class VorbisStream : public AudioStream {
public:
    static std::unique_ptr<VorbisStream> open(const std::filesystem::path& file) {
        const std::string label = file.string();
        for (std::size_t size = 128 * 1024; size <= kMaxArena; size *= 2) {
            auto s = std::unique_ptr<VorbisStream>(new VorbisStream(size));
            int error = 0;
            s->v_ = stb_vorbis_open_filename(label.c_str(), &error, &s->alloc_);
            if (s->v_) {
                s->finishOpen(label);
                return s;
            }
            if (error != VORBIS_outofmem) {
                std::FILE* probe = std::fopen(label.c_str(), "rb");
                if (!probe) throw AudioError(label + ": cannot be read");
                std::fclose(probe);
                throw AudioError(label + ": not a readable Ogg Vorbis stream");
            }
        }
        throw AudioError(label + ": Ogg Vorbis stream needs more than " + std::to_string(kMaxArena / 1024) + " KB to decode");
    }

    ~VorbisStream() override {
        if (v_) stb_vorbis_close(v_);
    }

    std::size_t read(std::int16_t* out, std::size_t frames) override {
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t want = std::min<std::size_t>(frames - done, 1 << 20);
            const int got = stb_vorbis_get_samples_short_interleaved(
                v_, channels_, out + done * static_cast<std::size_t>(channels_), static_cast<int>(want) * channels_);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    bool rewind() override { return stb_vorbis_seek_start(v_) != 0; }

    std::size_t memoryUsed() const override { return arena_.size(); }

    unsigned int lengthFrames() { return stb_vorbis_stream_length_in_samples(v_); }

private:
    static constexpr std::size_t kMaxArena = 8u * 1024 * 1024;

    explicit VorbisStream(std::size_t arena) : arena_(arena) {
        alloc_.alloc_buffer = arena_.data();
        alloc_.alloc_buffer_length_in_bytes = static_cast<int>(arena_.size());
    }

    void finishOpen(const std::string& label) {
        stb_vorbis_info info = stb_vorbis_get_info(v_);
        if (info.channels < 1 || info.sample_rate == 0)
            throw AudioError(label + ": Ogg Vorbis stream without channels or sample rate");
        // Asking for two channels mixes more down the way stb does for any layout.
        channels_ = info.channels >= 2 ? 2 : 1;
        sampleRate_ = static_cast<int>(info.sample_rate);
    }

    std::vector<char> arena_;
    stb_vorbis_alloc alloc_{};
    stb_vorbis* v_ = nullptr;
};

}  // namespace

StreamInfo probeVorbis(const std::filesystem::path& file) {
    auto s = VorbisStream::open(file);
    StreamInfo info;
    info.channels = s->channels();
    info.sampleRate = s->sampleRate();
    // Read from the granule position of the file's last page: nothing is decoded.
    const unsigned int frames = s->lengthFrames();
    if (frames == 0xffffffffu) throw AudioError(file.string() + ": the Ogg Vorbis stream's length cannot be read");
    info.frames = frames;
    return info;
}

std::unique_ptr<AudioStream> openVorbisStream(const std::filesystem::path& file) { return VorbisStream::open(file); }

}  // namespace glom::detail
